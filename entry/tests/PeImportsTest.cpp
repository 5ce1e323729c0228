// Every Windows file we ship may import only from the operating system and from PLUGIN.dll, so
// that the module and the programs run where no mingw runtime DLL is installed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// headers points into the buffer of bytes. Moving the image keeps that pointer good, but a copy
// would still point into the original's buffer, and bytes must not be resized once headers is set.
struct PeImage {
    std::vector<uint8_t> bytes;
    const IMAGE_NT_HEADERS32* headers = nullptr;

    template <typename T> const T* At(size_t offset) const {
        // The offset is compared first so that the subtraction cannot wrap around. In a file of
        // 100 bytes a 4-byte value can be read at offset 96, but 97 gives nullptr.
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
            return nullptr;
        }
        return reinterpret_cast<const T*>(bytes.data() + offset);
    }

    // File offset of a relative virtual address, through the section table.
    std::optional<size_t> OffsetOf(uint32_t rva) const {
        const auto* section = IMAGE_FIRST_SECTION(headers);
        for (unsigned i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
            // Either size can be the larger: raw data is padded to the file alignment, and a
            // section may have a zero-filled tail that is not in the file. An offset in such a
            // tail can lie past the end of the file, so callers still check it against the bytes.
            const uint32_t size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
                // With a section at address 0x2000 whose raw data starts at 0x600, address 0x2010
                // gives offset 0x610.
                return rva - section->VirtualAddress + section->PointerToRawData;
            }
        }
        return std::nullopt;
    }

    std::string StringAt(uint32_t rva) const {
        const auto offset = OffsetOf(rva);
        if (!offset || *offset >= bytes.size()) {
            return {};
        }
        const char* start = reinterpret_cast<const char*>(bytes.data() + *offset);
        // strnlen stops at the end of the file, so a name without a terminator is cut there.
        return std::string(start, strnlen(start, bytes.size() - *offset));
    }
};

std::optional<PeImage> ReadPe(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    PeImage image;
    image.bytes.assign(std::istreambuf_iterator<char>(file), {});
    // A file that cannot be opened leaves bytes empty, so this first read gives nullptr and the
    // result is nullopt, the same as for a file that is not a PE image.
    const auto* dos = image.At<IMAGE_DOS_HEADER>(0);
    if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return std::nullopt;
    }
    image.headers = image.At<IMAGE_NT_HEADERS32>(dos->e_lfanew);
    if (image.headers == nullptr || image.headers->Signature != IMAGE_NT_SIGNATURE) {
        return std::nullopt;
    }
    return image;
}

struct Import {
    std::string library;
    std::vector<std::string> names; // empty string for an import by ordinal
};

std::vector<Import> ImportsOf(const PeImage& image) {
    std::vector<Import> imports;
    const auto& directory =
        image.headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return imports;
    }
    auto offset = image.OffsetOf(directory.VirtualAddress);
    // The descriptors have no count; the table ends at an entry whose Name is 0, or where the file
    // ends.
    for (; offset; *offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = image.At<IMAGE_IMPORT_DESCRIPTOR>(*offset);
        if (descriptor == nullptr || descriptor->Name == 0) {
            break;
        }
        Import import{image.StringAt(descriptor->Name), {}};
        // The original thunks keep the names even when the other table has been bound to
        // addresses. Some linkers leave them out, and then FirstThunk holds the names.
        const uint32_t thunks = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk
                                                                    : descriptor->FirstThunk;
        // Entries are 4 bytes in a 32-bit image and end with a zero. With the top bit set an entry
        // is an ordinal; otherwise it is the address of a 2-byte hint followed by the name, so
        // 0x3010 means a name at 0x3012.
        for (auto thunk = image.OffsetOf(thunks); thunk; *thunk += 4) {
            const auto* entry = image.At<uint32_t>(*thunk);
            if (entry == nullptr || *entry == 0) {
                break;
            }
            import.names.push_back(
                (*entry & IMAGE_ORDINAL_FLAG32) != 0 ? std::string() : image.StringAt(*entry + 2));
        }
        imports.push_back(import);
    }
    return imports;
}

// Walks the name table only, so a function exported by ordinal alone does not appear in the
// result.
std::vector<std::string> ExportsOf(const PeImage& image) {
    std::vector<std::string> names;
    const auto& directory =
        image.headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto offset = image.OffsetOf(directory.VirtualAddress);
    const auto* exports = offset ? image.At<IMAGE_EXPORT_DIRECTORY>(*offset) : nullptr;
    if (directory.VirtualAddress == 0 || exports == nullptr) {
        return names;
    }
    const auto nameTable = image.OffsetOf(exports->AddressOfNames);
    for (uint32_t i = 0; nameTable && i < exports->NumberOfNames; ++i) {
        if (const auto* rva = image.At<uint32_t>(*nameTable + 4 * i)) {
            names.push_back(image.StringAt(*rva));
        }
    }
    return names;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Library names are compared in lower case because import tables spell them in differing case. The
// rfind with position 0 is a prefix test that accepts the whole api-ms-win- family.
bool IsSystemLibrary(const std::string& library) {
    static const std::set<std::string> system = {
        "kernel32.dll", "user32.dll",  "gdi32.dll",   "advapi32.dll", "comctl32.dll",
        "comdlg32.dll", "shell32.dll", "ole32.dll",   "oleaut32.dll", "version.dll",
        "msvcrt.dll",   "ws2_32.dll",  "shlwapi.dll", "uxtheme.dll",  "imm32.dll"};
    const std::string name = Lower(library);
    return system.count(name) != 0 || name.rfind("api-ms-win-", 0) == 0;
}

fs::path OutputFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(std::string(path, length)).parent_path();
}

// Takes every program and library directly in the folder, including this test program, without
// descending into subfolders.
std::vector<fs::path> ShippedFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(OutputFolder())) {
        const std::string extension = Lower(entry.path().extension().string());
        if (extension == ".exe" || extension == ".dll" || extension == ".krf") {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST(PeImports, EveryFileImportsOnlySystemLibrariesAndThePluginLibrary) {
    const auto files = ShippedFiles();
    // With an empty list the loop would check nothing and still pass.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const auto image = ReadPe(file);
        ASSERT_TRUE(image) << file << " is not a PE file";
        EXPECT_EQ(image->headers->FileHeader.Machine, IMAGE_FILE_MACHINE_I386) << file;
        for (const auto& import : ImportsOf(*image)) {
            EXPECT_TRUE(IsSystemLibrary(import.library) || import.library == "PLUGIN.dll")
                << file.filename() << " imports " << import.library;
        }
    }
}

TEST(PeImports, TheModuleImportsTheUtilityLibraryByName) {
    const auto image = ReadPe(OutputFolder() / "VELDRAN.KRF");
    ASSERT_TRUE(image);
    EXPECT_NE(image->headers->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);

    const auto imports = ImportsOf(*image);
    const auto plugin = std::find_if(imports.begin(), imports.end(),
                                     [](const Import& i) { return i.library == "PLUGIN.dll"; });
    ASSERT_NE(plugin, imports.end()) << "VELDRAN.KRF does not import PLUGIN.dll";
    for (const char* name :
         {"NewPtr", "InitializePIExpressDialogs", "DeinitializePIExpressDialogs"}) {
        EXPECT_NE(std::find(plugin->names.begin(), plugin->names.end(), name), plugin->names.end())
            << name;
    }
    // ImportsOf records an ordinal import as an empty name. An @ would come from 32-bit stdcall
    // decoration, which appends the size of the arguments, as in Name@8.
    for (const auto& name : plugin->names) {
        EXPECT_FALSE(name.empty()) << "an import by ordinal from PLUGIN.dll";
        EXPECT_EQ(name.find('@'), std::string::npos) << "decorated import " << name;
    }
}

TEST(PeImports, TheModuleExportsItsEntryUndecorated) {
    const auto image = ReadPe(OutputFolder() / "VELDRAN.KRF");
    ASSERT_TRUE(image);
    const auto exports = ExportsOf(*image);
    // The host looks the entry up by its plain name, so neither the leading underscore nor the @
    // suffix of a decorated stdcall name may appear.
    EXPECT_NE(std::find(exports.begin(), exports.end(), "ENTRYPOINT"), exports.end());
    for (const auto& name : exports) {
        EXPECT_EQ(name.find('@'), std::string::npos) << "decorated export " << name;
        EXPECT_NE(name.front(), '_') << "decorated export " << name;
    }
}

} // namespace
