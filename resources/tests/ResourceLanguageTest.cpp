// Every resource of the module is stored once, in US English.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A resource type or name can be a small integer carried in the pointer itself, so reading it as
// text would follow an invalid address. Such ids come out as "#" and the number: id 16 gives
// "#16".
std::string Name(LPCSTR name) {
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                : std::string(name);
}

struct Found {
    std::string type, name;
    WORD language;
};

// The names are turned into strings here, so the list holds no pointers from the enumeration.
// Returning TRUE asks for the next language; FALSE would end the walk early.
BOOL CALLBACK OnLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<Found>*>(found)->push_back({Name(type), Name(name), language});
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE image, LPCSTR type, LPSTR name, LONG_PTR found) {
    EnumResourceLanguagesA(image, type, name, OnLanguage, found);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE image, LPSTR type, LONG_PTR found) {
    EnumResourceNamesA(image, type, OnName, found);
    return TRUE;
}

TEST(ResourceLanguage, EveryResourceIsUsEnglishOnly) {
    const HMODULE image = moduleresources::ModuleImage();
    ASSERT_NE(image, nullptr) << moduleresources::ModulePath();
    std::vector<Found> found;
    EnumResourceTypesA(image, OnType, reinterpret_cast<LONG_PTR>(&found));
    // Without this check an enumeration that found nothing would let the loop below pass unseen.
    ASSERT_FALSE(found.empty());
    for (const auto& resource : found) {
        EXPECT_EQ(resource.language, moduleresources::kLanguage)
            << resource.type << " " << resource.name;
    }
}

} // namespace
