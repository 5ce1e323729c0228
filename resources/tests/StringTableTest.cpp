// The texts the module loads by id, exactly as stored.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StoredText {
    UINT id;
    const char* text;
};

// The same text may stand under several ids, and Reset and Cancel swap places between 18001/18002
// and 19001/19002, so the id matters as much as the text.
const std::vector<StoredText> kStoredTexts = {
    {326, "Insufficient"},
    {327, "free"},
    {328, "memory."},
    {329, "Need"},
    {330, "Host"},
    {331, "DisplayProc"},
    {332, "Need"},
    {333, "Host"},
    {334, "AdvanceStateProc"},
    {335, "Host"},
    {336, "AdvanceStateProc"},
    {337, "failure"},
    {400, "$$$/KorvanePlugin/Shared/AnIntegeBetween=An integer between %d and %d is required."},
    {401, "$$$/KorvanePlugin/Shared/ANumberBetween=A number between %3.1f and %3.1f is required."},
    {402, "$$$/KorvanePlugin/Shared/ClosestValueInserted=Closest value inserted."},
    {403, "$$$/KorvanePlugin/Shared/LastGoodValueInserted=Last good value inserted."},
    {1000, "$$$/Veltane/String1000/PluginName=Veltane"},
    {1001, "$$$/KorvanePlugin/Shared/Low=Low"},
    {1002, "$$$/KorvanePlugin/Shared/Medium=Medium"},
    {1003, "$$$/KorvanePlugin/Shared/High=High"},
    {1004, "$$$/KorvanePlugin/Shared/Value0=0"},
    {2001, "$$$/KorvanePlugin/Shared/Normal=Normal"},
    {2002, "$$$/Veltane/String2002/EdgeOnly=Edge Only"},
    {2003, "$$$/Veltane/String2003/OverlayEdge=Overlay Edge"},
    {2004, "$$$/KorvanePlugin/Shared/Value0=0"},
    {18001, "$$$/KorvanePlugin/Shared/Reset=Reset"},
    {18002, "$$$/KorvanePlugin/Shared/Cancel=Cancel"},
    {19001, "$$$/KorvanePlugin/Shared/Cancel=Cancel"},
    {19002, "$$$/KorvanePlugin/Shared/Reset=Reset"},
};

// Loads each text by id, then looks for the block that holds it. The block number is id / 16 + 1:
// ids 326 to 335 fall in block 21, 336 and 337 in block 22, and 400 in block 26.
TEST(StringTable, EveryTextLoadsByIdAsStored) {
    const HMODULE image = moduleresources::ModuleImage();
    ASSERT_NE(image, nullptr) << moduleresources::ModulePath();
    for (const auto& stored : kStoredTexts) {
        // The checks in the loop do not stop it, so the trace tells which id a failure belongs to.
        SCOPED_TRACE(stored.id);
        char text[256] = {};
        const int length = LoadStringA(image, stored.id, text, sizeof text);
        // LoadStringA returns 0 when the string is missing; the comparison is then with an empty
        // text and fails, as no stored text is empty.
        EXPECT_EQ(std::string(text, length > 0 ? length : 0), stored.text);
        // Strings are stored sixteen to a block; each block is in US English.
        EXPECT_NE(FindResourceExA(image, RT_STRING, MAKEINTRESOURCEA(stored.id / 16 + 1),
                                  moduleresources::kLanguage),
                  nullptr);
    }
}

} // namespace
