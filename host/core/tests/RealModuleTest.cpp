// The real VELDRAN.KRF, loaded from the build's folder and driven through the host core: the
// entry exists, unknown selectors are refused, and a replay without the dialog runs through
// with the dialog layer set up and torn down around every call.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/core/FilterModule.h"
#include "host/core/PropertyList.h"
#include "host/core/tests/RecordedSession.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

std::filesystem::path ModuleFile() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "VELDRAN.KRF";
}

class RealModuleUnderHostCore : public testing::Test {
protected:
    void SetUp() override { PluginTestReset(); }
    void TearDown() override { PluginTestReset(); }
};

TEST_F(RealModuleUnderHostCore, LoadsAndFindsItsEntry) {
    FilterModule module = FilterModule::Load(ModuleFile());
    EXPECT_TRUE(module.IsLoaded());
    EXPECT_NE(module.Entry(), nullptr);
    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
}

TEST_F(RealModuleUnderHostCore, AMissingEntryOrFileIsReportedByName) {
    EXPECT_THROW(FilterModule::Load(ModuleFile(), "NoSuchEntry"), ModuleLoadError);
    try {
        FilterModule::Load(ModuleFile().parent_path() / "missing.krf");
        FAIL() << "loaded a missing file";
    } catch (const ModuleLoadError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.krf"), std::string::npos);
    }
}

TEST_F(RealModuleUnderHostCore, AFileThatIsNoModuleIsReportedWithoutTemplateInserts) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "veltane-not-a-module.krf";
    {
        std::FILE* out = _wfopen(file.wstring().c_str(), L"wb");
        ASSERT_NE(out, nullptr);
        std::fputs("plain text, no executable header", out);
        std::fclose(out);
    }
    try {
        FilterModule::Load(file);
        ADD_FAILURE() << "loaded a text file as a module";
    } catch (const ModuleLoadError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("veltane-not-a-module.krf"), std::string::npos) << message;
        EXPECT_EQ(message.find('%'), std::string::npos) << message;
    }
    std::filesystem::remove(file);
}

// What module discovery builds on: the module's own list parses and names its entry.
TEST_F(RealModuleUnderHostCore, ItsPropertyListParsesAndNamesTheEntry) {
    const PropertyList list = ReadPropertyList(ModuleFile());
    EXPECT_EQ(list.properties.size(), 11u);
    ASSERT_NE(list.Find(FourCharCode("kind")), nullptr);
    EXPECT_EQ(UInt32Of(*list.Find(FourCharCode("kind"))), FourCharCode("KRFL"));
    ASSERT_NE(list.Find(FourCharCode("wx86")), nullptr);
    const std::optional<std::string> entry = CStringOf(*list.Find(FourCharCode("wx86")));
    ASSERT_TRUE(entry.has_value());
    FilterModule module = FilterModule::Load(ModuleFile(), *entry);
    EXPECT_NE(module.Entry(), nullptr);
}

TEST_F(RealModuleUnderHostCore, RefusesUnknownSelectors) {
    FilterModule module = FilterModule::Load(ModuleFile());
    RecordedSession session(module);
    RunSetup setup;
    setup.source = Image8(8, 6, 3, 128);
    session.Configure(setup);
    EXPECT_EQ(session.Call(6), -30100);
    EXPECT_EQ(session.Call(-1), -30100);
    EXPECT_NE(session.DataSlot(), 0); // the run record stays in the slot
}

TEST_F(RealModuleUnderHostCore, RunsAReplayWithoutTheDialog) {
    FilterModule module = FilterModule::Load(ModuleFile());
    RecordedSession session(module);
    RunSetup setup;
    setup.source = Image8(8, 6, 3, 128);
    setup.memoryLimit = 4 * 1024 * 1024;
    session.Configure(setup);
    session.SetPlayInfo(0); // a replay that asks for no dialog
    session.SetInputDescriptor(Descriptor{});

    EXPECT_EQ(session.RunReplay(), 0);
    ASSERT_EQ(session.Log().ModuleCalls().size(), 4u);
    int32_t inits = 0;
    int32_t deinits = 0;
    void* hostServices = nullptr;
    PluginTestDialogLayerCounts(&inits, &deinits, &hostServices);
    EXPECT_EQ(inits, 4);
    EXPECT_EQ(deinits, 4);
    EXPECT_EQ(hostServices, session.HostServices());
    EXPECT_EQ(session.Source(), Image8(8, 6, 3, 128)); // the source is never touched
}

} // namespace
} // namespace veltane::host
