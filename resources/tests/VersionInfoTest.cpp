// The version block, read the way the file's properties read it.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns the whole version block, or an empty vector when the module has none or it can't be
// read. The size has to be asked for first, because the caller supplies the buffer.
std::vector<char> VersionBlock() {
    const std::string path = moduleresources::ModulePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        // After a failed read the buffer still has its full size, filled with zeros; clearing it
        // lets the callers' empty check catch that case.
        block.clear();
    }
    return block;
}

TEST(VersionInfo, FixedPartNamesVersion8ForWindowsLibrary) {
    // VerQueryValueA returns pointers into this buffer, so the block must outlive everything read
    // through them.
    auto block = VersionBlock();
    ASSERT_FALSE(block.empty()) << "no version block in " << moduleresources::ModulePath();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The single backslash asks for the root of the block, which is the fixed part.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The signature marks a genuine fixed part. In the version fields below, the high word is the
    // major number and the low word the minor: 0x00080000 is 8.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00080000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00080000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, 4u);   // 32-bit Windows
    EXPECT_EQ(fixed->dwFileType, 2u); // dynamic library
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
}

TEST(VersionInfo, TranslationIsUsEnglishUnicode) {
    auto block = VersionBlock();
    ASSERT_FALSE(block.empty());
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes: two 16-bit words, the language first and then the code page.
    ASSERT_EQ(length, 4u) << "one language and code page pair";
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST(VersionInfo, StringTableEntries) {
    auto block = VersionBlock();
    ASSERT_FALSE(block.empty());
    const struct {
        const char* name;
        const char* value;
    } entries[] = {
        {"FileDescription", "Tessary Filter Plugin"},
        {"FileVersion", "8.0 (8.0x115)"},
        {"InternalName", "Veltane"},
        {"OriginalFilename", "veldran.krf"},
        {"CompanyName", "Korvane Incorporated"},
        {"ProductName", "Korvane Tessary"},
        {"ProductVersion", "8.0"},
        {"LegalCopyright", "Copyright 2003 Korvane Incorporated. All rights reserved."},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        // The table is named by the language and code page of the translation entry, written as
        // eight hex digits: 0x0409 and 0x04B0 give 040904B0.
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + entry.name;
        char* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        ASSERT_NE(value, nullptr);
        // The returned length may include the closing zero, so the text is cut at the first zero
        // and never read past the length.
        EXPECT_EQ(std::string(value, strnlen(value, length)), entry.value);
    }
}

} // namespace
