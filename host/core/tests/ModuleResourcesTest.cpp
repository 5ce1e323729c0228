// The resource reader on a small module file made here, whole and with each offset or size
// pointed outside what holds it: every such file is refused with the place, never read past.
#include "host/core/ModuleResources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veltane::host {
namespace {

using Bytes = std::vector<uint8_t>;

// PE files are little-endian, so the low byte goes first. Bits above the sixteenth are dropped.
void Put16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// Where the parts of the file are, for the cases that damage one.
constexpr size_t peAt = 64;
// The PE signature takes 4 bytes and the file header 20, so this is 88; the PE32 optional header's
// 224 bytes put the section table at 312.
constexpr size_t optionalAt = peAt + 4 + 20;
constexpr size_t sectionAt = optionalAt + 224;
constexpr size_t rawAt = 0x200;
constexpr uint32_t sectionRva = 0x1000;
// Offsets from the start of the tree. A directory is a 16-byte header and here one 8-byte entry,
// so the three levels sit at 0, 24 and 48. The 16-byte data entry follows at 72, then the name at
// 88, whose 10 bytes end before the data at 104.
constexpr size_t typeDirAt = 24, nameDirAt = 48, dataEntryAt = 72, typeNameAt = 88, dataAt = 104;
const Bytes payload = {'K', 'R', 'V', 'N', 1, 2, 3, 4};

// A PE32 file with one section holding a resource tree: type "PIPL", id 16000, language 0x409.
Bytes ModuleFile() {
    Bytes file(rawAt + 0x200, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, peAt);
    Put32(file, peAt, 0x00004550);
    Put16(file, peAt + 4, 0x14C);
    Put16(file, peAt + 6, 1);    // sections
    Put16(file, peAt + 20, 224); // optional header
    Put16(file, optionalAt, 0x10B);
    Put32(file, optionalAt + 92, 16);
    // Data directories start 96 bytes into a PE32 optional header and take 8 bytes each; index 2
    // is the resource directory, as address and then size.
    Put32(file, optionalAt + 96 + 2 * 8, sectionRva);
    Put32(file, optionalAt + 96 + 2 * 8 + 4, 0x200);
    // The four fields are virtual size, address, size in the file and offset in the file. An
    // address becomes a file offset by taking off 0x1000 and adding 0x200.
    Put32(file, sectionAt + 8, 0x200);
    Put32(file, sectionAt + 12, sectionRva);
    Put32(file, sectionAt + 16, 0x200);
    Put32(file, sectionAt + 20, rawAt);
    const size_t tree = rawAt;
    Put16(file, tree + 12, 1); // one named type
    // In an entry's first field the high bit means a name string instead of an id; in the second
    // it means a further directory instead of a data entry. The rest is an offset from the start
    // of the tree.
    Put32(file, tree + 16, 0x80000000u | typeNameAt);
    Put32(file, tree + 20, 0x80000000u | typeDirAt);
    Put16(file, tree + typeDirAt + 14, 1); // one id
    Put32(file, tree + typeDirAt + 16, 16000);
    Put32(file, tree + typeDirAt + 20, 0x80000000u | nameDirAt);
    Put16(file, tree + nameDirAt + 14, 1);
    Put32(file, tree + nameDirAt + 16, 0x409);
    Put32(file, tree + nameDirAt + 20, dataEntryAt);
    // Unlike the offsets above, this one is an address in the loaded image: 0x1000 + 104 = 4200,
    // the number the damage cases expect in the message.
    Put32(file, tree + dataEntryAt, sectionRva + dataAt);
    Put32(file, tree + dataEntryAt + 4, uint32_t(payload.size()));
    // The length counts UTF-16 units, not bytes, and no terminating zero follows.
    Put16(file, tree + typeNameAt, 4);
    for (size_t i = 0; i < 4; ++i) {
        // Stored in lower case although the tests look for "PIPL", so finding it also shows that
        // type names match whatever their case.
        Put16(file, tree + typeNameAt + 2 + 2 * i, uint8_t("pipl"[i]));
    }
    std::copy(payload.begin(), payload.end(), file.begin() + tree + dataAt);
    return file;
}

TEST(ModuleResources, FindsTheResourceByTypeNameAndId) {
    const Bytes file = ModuleFile();
    const auto found = FindModuleResource(file, "PIPL", 16000);
    ASSERT_TRUE(found);
    EXPECT_EQ(Bytes(found->begin(), found->end()), payload);
    EXPECT_FALSE(FindModuleResource(file, "AETE", 16000));
    EXPECT_FALSE(FindModuleResource(file, "PIPL", 128));
    // A name that is merely the start of the stored one must not match.
    EXPECT_FALSE(FindModuleResource(file, "PIP", 16000));
}

struct Damage {
    const char* name;
    // Changes a freshly built file in place, so one case's damage does not reach the next.
    std::function<void(Bytes&)> apply;
    const char* message; // null: the file is sound but holds no such resource
};

TEST(ModuleResources, OffsetsAndSizesOutsideTheFileAreRefused) {
    // Messages are matched as parts of the error text and give numbers in decimal: 4294967280 is
    // 0xFFFFFFF0, and the 24 bytes there are the signature and file header. Offsets close to the
    // 32-bit limit also catch a bounds check whose sum wraps round to a small number.
    const Damage cases[] = {
        {"no MZ", [](Bytes& f) { f[0] = 'Z'; }, "no MZ signature"},
        {"cut in the DOS header", [](Bytes& f) { f.resize(40); }, "the DOS header"},
        {"PE header past the end", [](Bytes& f) { Put32(f, 0x3C, 0xFFFFFFF0u); },
         "the PE header (24 bytes at offset 4294967280) lies past the end of the file"},
        {"no PE signature", [](Bytes& f) { f[peAt] = 'X'; }, "no PE signature at offset 64"},
        {"section table past the end", [](Bytes& f) { Put16(f, peAt + 6, 60000); },
         "the section table"},
        {"data far larger than the file",
         [](Bytes& f) { Put32(f, rawAt + dataEntryAt + 4, 0x7FFFFFF0); },
         "the data of resource PIPL 16000 (2147483632 bytes at address 4200) runs past the end "
         "of its section"},
        {"data at an address of no section",
         [](Bytes& f) { Put32(f, rawAt + dataEntryAt, 0x900000); },
         "the data of resource PIPL 16000 (address 9437184) lies in no section"},
        {"section data past the end of the file",
         [](Bytes& f) { Put32(f, sectionAt + 20, 0x7FFF0000); }, "lies past the end of the file"},
        {"type directory counting more entries than it holds",
         [](Bytes& f) { Put16(f, rawAt + 14, 0xFFFF); }, "the resource type directory entries"},
        {"type name outside the directory",
         [](Bytes& f) { Put32(f, rawAt + 16, 0x80000000u | 0x7FFF0000u); }, "a type name"},
        {"type name longer than the directory",
         [](Bytes& f) { Put16(f, rawAt + typeNameAt, 0xFFFF); }, "a type name"},
        {"language directory outside the tree",
         [](Bytes& f) { Put32(f, rawAt + typeDirAt + 20, 0x80000000u | 0x10000u); },
         "the language directory of resource PIPL 16000"},
        {"resource directory larger than its section",
         [](Bytes& f) { Put32(f, optionalAt + 96 + 2 * 8 + 4, 0x10000); },
         "the resource directory (65536 bytes at address 4096) runs past the end of its section"},
        {"no resource directory", [](Bytes& f) { Put32(f, optionalAt + 96 + 2 * 8, 0); }, nullptr},
        {"a type of another name", [](Bytes& f) { f[rawAt + typeNameAt + 2] = 'Q'; }, nullptr},
    };
    for (const Damage& damage : cases) {
        Bytes file = ModuleFile();
        damage.apply(file);
        try {
            const auto found = FindModuleResource(file, "PIPL", 16000);
            // Returning without an exception is right just for the cases with a null message, and
            // those must find nothing.
            EXPECT_EQ(damage.message, nullptr) << damage.name << ": accepted";
            EXPECT_FALSE(found) << damage.name;
        } catch (const ModuleFileError& error) {
            // ASSERT rather than EXPECT, because the search below would be handed a null pointer
            // if the run went on.
            ASSERT_NE(damage.message, nullptr) << damage.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(damage.message), std::string::npos)
                << damage.name << ": " << error.what();
        }
    }
}

} // namespace
} // namespace veltane::host
