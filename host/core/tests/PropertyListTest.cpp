// The property list parser on well-formed and malformed byte lists, the decoders, and reading
// the resource from module files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contract/HostDescriptors.h"
#include "host/core/PropertyList.h"

namespace veltane::host {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the machine's own order: 1 becomes 01 00.
void Put16(Bytes& bytes, uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void Put32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

// Ten bytes: a 16-bit resource version of 1, a 32-bit list version of 0 and the 32-bit property
// count. The count is signed so that a test can write a negative one.
Bytes Header(int32_t count) {
    Bytes bytes;
    Put16(bytes, 1);
    Put32(bytes, 0);
    Put32(bytes, uint32_t(count));
    return bytes;
}

// Writes a 16-byte header of vendor, key, a zero and the length, then the data. The length is
// written as given and no padding is added, so the caller must supply both correctly or wrongly on
// purpose.
void PutProperty(Bytes& bytes, const char (&key)[5], const Bytes& data, uint32_t length) {
    Put32(bytes, FourCharCode("KRVN"));
    Put32(bytes, FourCharCode(key));
    Put32(bytes, 0);
    Put32(bytes, length);
    bytes.insert(bytes.end(), data.begin(), data.end());
}

// Three properties in the module's own forms: a code, a length-prefixed string, a
// zero-terminated string.
Bytes GoodList() {
    // The list takes 86 bytes: 10 for the header, 16 + 4 for the first property and 16 + 12 for
    // each of the others. The zeros at the end pad the data to a multiple of four.
    Bytes bytes = Header(3);
    PutProperty(bytes, "kind", {'L', 'F', 'R', 'K'}, 4);
    PutProperty(bytes, "name", {10, 'V', 'e', 'l', 't', 'a', 'n', 'e', '.', '.', '.', 0}, 12);
    PutProperty(bytes, "wx86", {'E', 'N', 'T', 'R', 'Y', 'P', 'O', 'I', 'N', 'T', 0, 0}, 12);
    return bytes;
}

TEST(PropertyListParser, ReadsAWellFormedList) {
    const PropertyList list = ParsePropertyList(GoodList());
    EXPECT_EQ(list.resourceVersion, 1);
    EXPECT_EQ(list.listVersion, 0);
    ASSERT_EQ(list.properties.size(), 3u);
    EXPECT_EQ(list.properties[0].vendor, FourCharCode("KRVN"));
    EXPECT_EQ(list.properties[0].key, FourCharCode("kind"));
    // The code is stored low byte first, so the bytes L, F, R, K read back as KRFL.
    EXPECT_EQ(UInt32Of(list.properties[0]), FourCharCode("KRFL"));
    ASSERT_NE(list.Find(FourCharCode("name")), nullptr);
    // The data keeps its padding: a length byte, ten characters and one zero make 12. Only the
    // decoder cuts it down to the string.
    EXPECT_EQ(list.Find(FourCharCode("name"))->data.size(), 12u);
    EXPECT_EQ(PascalStringOf(*list.Find(FourCharCode("name"))), "Veltane...");
    EXPECT_EQ(CStringOf(*list.Find(FourCharCode("wx86"))), "ENTRYPOINT");
    EXPECT_EQ(list.Find(FourCharCode("vers")), nullptr);
    EXPECT_EQ(FourCharText(FourCharCode("kind")), "kind");
}

TEST(PropertyListParser, AcceptsAnEmptyList) {
    EXPECT_TRUE(ParsePropertyList(Header(0)).properties.empty());
}

// The name also becomes the test's name, so it must be unique and made of characters GoogleTest
// accepts there.
struct MalformedCase {
    const char* name;
    Bytes bytes;
    const char* messagePart;
};

// Overwrites only the ten header bytes, so the three properties stay in place and just the count
// is false.
Bytes WithCount(int32_t count) {
    Bytes bytes = GoodList();
    Bytes header = Header(count);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

// Takes its own copy and drops bytes from the end; removed must not exceed the size, or the
// subtraction wraps round.
Bytes Cut(Bytes bytes, size_t removed) {
    bytes.resize(bytes.size() - removed);
    return bytes;
}

// Eleven data bytes with a matching length, so the missing padding is the only thing wrong.
Bytes UnpaddedLength() {
    Bytes bytes = Header(1);
    PutProperty(bytes, "name", {10, 'V', 'e', 'l', 't', 'a', 'n', 'e', '.', '.', '.'}, 11);
    return bytes;
}

class MalformedLists : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLists, AreRejectedWithAClearMessage) {
    try {
        ParsePropertyList(GetParam().bytes);
        // FAIL records the failure and returns without throwing, so the handler below can't hide
        // it.
        FAIL() << "accepted";
    } catch (const PropertyListError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos)
            << error.what();
    }
}

// Cutting 12 + 10 bytes removes the last property's data and leaves 6 of its 16 header bytes. With
// a count of 2, the unread third property is the 28 bytes left over, 16 + 12.
INSTANTIATE_TEST_SUITE_P(
    Lists, MalformedLists,
    testing::Values(
        MalformedCase{"empty", {}, "the header alone needs 10"},
        MalformedCase{"headerCut", Cut(Header(0), 1), "truncated"},
        MalformedCase{"propertyHeaderCut", Cut(GoodList(), 12 + 10), "property 3 at byte"},
        MalformedCase{"dataCut", Cut(GoodList(), 1), "property 3 ('wx86') needs 12 data bytes"},
        MalformedCase{"lengthNotPadded", UnpaddedLength(), "length 11, which is not padded"},
        MalformedCase{"countTooHigh", WithCount(4), "says 4 properties, but property 4"},
        MalformedCase{"countTooLow", WithCount(2), "says 2 properties, but 28 bytes follow"},
        MalformedCase{"countNegative", WithCount(-1), "negative property count"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(PropertyDecoders, RefuseDataThatDoesNotHoldTheirForm) {
    PiplProperty property;
    property.data = {5, 'a', 'b'};
    EXPECT_EQ(PascalStringOf(property), std::nullopt); // the length byte promises more
    EXPECT_EQ(CStringOf(property), std::nullopt);      // no terminator
    EXPECT_EQ(UInt32Of(property), std::nullopt);
    property.data = {1, 2, 3, 4, 5, 6, 7, 8};
    // Offset 4 reads the bytes 5, 6, 7, 8, low byte first. Offset 5 leaves only three bytes, so
    // there is no value.
    EXPECT_EQ(UInt32Of(property, 4), 0x08070605u);
    EXPECT_EQ(UInt32Of(property, 5), std::nullopt);
}

// A null module handle gives the path of the running test program, so the files are found whatever
// the working directory is.
std::filesystem::path BesideTheTests(const char* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / name;
}

TEST(PropertyListFiles, AFileWithoutAListIsNamedInTheError) {
    try {
        ReadPropertyList(BesideTheTests("PLUGIN.dll"));
        FAIL() << "PLUGIN.dll has no property list";
    } catch (const PropertyListError& error) {
        EXPECT_NE(std::string(error.what()).find("has no property list"), std::string::npos)
            << error.what();
    }
    // A file that doesn't exist raises the same error type as one without a list, so a caller can
    // handle both in one place.
    EXPECT_THROW(ReadPropertyList(BesideTheTests("no-such-module.krf")), PropertyListError);
}

} // namespace
} // namespace veltane::host
