// The dialog layer's set-up and tear-down as the control surface reports them.
#include <gtest/gtest.h>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginTestControl.h"

namespace {

// Calls the dialog layer's set-up and tear-down directly, then asks the test control what it
// recorded: how often each ran, which argument came last and which result set-up should give. The
// fixture resets this shared record before and after each test, so exact counts start from zero.
class PluginDialogLayer : public testing::Test {
protected:
    void SetUp() override { PluginTestReset(); }
    void TearDown() override { PluginTestReset(); }
};

TEST_F(PluginDialogLayer, CountsCallsAndKeepsTheHostServicesArguments) {
    int first = 0;
    int second = 0;
    EXPECT_EQ(InitializePIExpressDialogs(&first), 0);
    DeinitializePIExpressDialogs(&second);
    // A different address than in the first set-up call, so the check on last can tell the newest
    // argument from the oldest.
    EXPECT_EQ(InitializePIExpressDialogs(&second), 0);

    int32_t inits = -1;
    int32_t deinits = -1;
    void* last = nullptr;
    PluginTestDialogLayerCounts(&inits, &deinits, &last);
    EXPECT_EQ(inits, 2);
    EXPECT_EQ(deinits, 1);
    EXPECT_EQ(last, &second);
    EXPECT_EQ(PluginTestLastDeinitHostServices(), &second);
}

TEST_F(PluginDialogLayer, AnswersWithTheChosenResultUntilReset) {
    PluginTestSetDialogLayerResult(-30900);
    EXPECT_EQ(InitializePIExpressDialogs(nullptr), -30900);
    EXPECT_EQ(InitializePIExpressDialogs(nullptr), -30900);
    PluginTestReset();
    EXPECT_EQ(InitializePIExpressDialogs(nullptr), 0);
    int32_t inits = -1;
    int32_t deinits = -1;
    // Three set-up calls were made, but the reset also cleared the counts, so only the one after
    // it shows.
    PluginTestDialogLayerCounts(&inits, &deinits, nullptr);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(deinits, 0);
}

} // namespace
