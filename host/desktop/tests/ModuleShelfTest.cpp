/*
 * Checks how found modules become menu entries, sorted into categories and turned into menu
 * labels, and which extension a saved file's name ends up with. These rules are tested on values
 * made up here; one test instead scans the real program folder and needs exactly one module built
 * there.
 */
#include "host/desktop/ModuleShelf.h"

#include <gtest/gtest.h>

#include "host/desktop/FileDialogs.h"
#include "host/program/ModuleCatalog.h"

namespace {

ModuleDescription Named(const std::string& name, const std::string& category) {
    ModuleDescription module;
    module.name = name;
    module.category = category;
    return module;
}

TEST(ModuleShelf, CategoriesAndTheirModulesAreSortedWithoutRegardToCase) {
    const std::vector<ModuleDescription> modules = {
        Named("Veltane...", "Blur"),  Named("sharpen", "Sharpen"), Named("Average", "blur"),
        Named("Gaussian...", "Blur"), Named("Mystery", ""),        Named("box", "Blur")};
    const std::vector<ShelfCategory> categories = GroupByCategory(modules);
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].name, "Blur"); // "blur" joins it, named as the first found
    // Indices into the input list: Average, box, Gaussian..., Veltane.... Plain byte order would
    // put the lower-case box last.
    EXPECT_EQ(categories[0].modules, (std::vector<size_t>{2, 5, 3, 0}));
    // A module without a category goes under Other, which is then sorted by that name like the
    // rest.
    EXPECT_EQ(categories[1].name, "Other");
    EXPECT_EQ(categories[1].modules, (std::vector<size_t>{4}));
    EXPECT_EQ(categories[2].name, "Sharpen");
}

TEST(ModuleShelf, MenuTextsKeepAmpersandsAndAboutDropsTheDots) {
    // A single ampersand in a menu would vanish and underline the next character; doubled, it is
    // drawn as one.
    EXPECT_EQ(MenuText("Salt & Pepper..."), L"Salt && Pepper...");
    EXPECT_EQ(MenuText("Caf\xC3\xA9"), L"Caf\u00e9");
    // A tab would start the item's shortcut column, an escape sequence means nothing in a menu.
    EXPECT_EQ(MenuText("A\tB & \x1B[2J"), L"A\\tB && \\x1B[2J");
    EXPECT_EQ(PlainName("Veltane..."), "Veltane");
    EXPECT_EQ(PlainName("Veltane"), "Veltane");
    // A name of nothing but dots stays whole, as dropping them would leave it empty.
    EXPECT_EQ(PlainName("..."), "...");
}

// The shelf finds what the modules command finds in the same folder.
TEST(ModuleShelf, FindsTheBuiltModuleBesideThePrograms) {
    const ModuleShelf shelf(ProgramFolder());
    EXPECT_TRUE(shelf.ScanError().empty()) << shelf.ScanError();
    ASSERT_EQ(shelf.Modules().size(), 1u);
    EXPECT_EQ(shelf.Modules()[0].name, "Veltane...");
    ASSERT_EQ(shelf.Categories().size(), 1u);
    EXPECT_EQ(shelf.Categories()[0].name, "Blur");
}

TEST(FileDialogs, SavedNamesGetTheChosenTypesExtensionWhenTheirsIsNotWritten) {
    struct Case {
        const wchar_t* chosen;
        // The file type's position in the dialog's list, counted from 1: here 1 is PNG, 2 BMP and
        // 4 JPEG. A number outside the list, such as 9, falls back to PNG.
        DWORD type;
        const wchar_t* saved;
    };
    const Case cases[] = {
        {L"C:\\out\\picture", 1, L"C:\\out\\picture.png"},
        {L"C:\\out\\picture", 4, L"C:\\out\\picture.jpg"},
        {L"C:\\out\\picture.TGA", 1, L"C:\\out\\picture.TGA"}, // a written type stays
        {L"C:\\out\\picture.jpeg", 2, L"C:\\out\\picture.jpeg"},
        {L"C:\\out\\picture.ppm", 2, L"C:\\out\\picture.ppm.bmp"}, // read, never written
        {L"C:\\out\\picture", 9, L"C:\\out\\picture.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithWritableExtension(c.chosen, c.type).wstring(), c.saved);
    }
}

} // namespace
