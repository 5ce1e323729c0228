// The host learns what the module is from its property list; every byte of it is fixed.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using moduleresources::Bytes;
using moduleresources::Dump;
using moduleresources::Le32;

// Four-character codes are stored as little-endian integers, so their characters appear
// reversed: vendor 'KRVN' is "NVRK", key 'kind' is "dnik". Every property has id 0.
std::string Property(const char* reversedKey, uint32_t length, const std::string& data) {
    return std::string("NVRK") + reversedKey + Le32(0) + Le32(length) + data;
}

struct PropertyCase {
    const char* key;
    std::string bytes;
};

const std::vector<PropertyCase>& Properties() {
    static const std::vector<PropertyCase> properties = {
        {"kind", Property("dnik", 4, "LFRK")},
        // Ten characters after their length byte, one zero byte of padding.
        {"name", Property("eman", 12, Bytes({10}) + "Veltane..." + Bytes({0}))},
        {"catg", Property("gtac", 8, Bytes({4}) + "Blur" + Bytes({0, 0, 0}))},
        {"znam", Property("manz", 60,
                          Bytes({56}) + "$$$/KorvanePlugin/PIPLInfo/PluginName/Veltane=Veltane..." +
                              Bytes({0, 0, 0}))},
        {"zcat",
         Property("tacz", 36, Bytes({32}) + "$$$/Filters/Categories/Blur=Blur" + Bytes({0, 0, 0}))},
        // Interface version 4.0: major in the high half.
        {"vers", Property("srev", 4, Le32(0x00040000))},
        // "ENTRYPOINT", its terminator and one zero byte of padding.
        {"wx86", Property("68xw", 12, "ENTRYPOINT" + Bytes({0, 0}))},
        {"expf", Property("fpxe", 4, Le32(0x00000080))},
        {"mode", Property("edom", 4, Bytes({0x59, 0xC0, 0x00, 0x00}))},
        {"fici", Property("icif", 28, Bytes({1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0}))},
        // No flags, class 'Fltr', event 'Vltn', terminology 128, an empty text padded to 4.
        {"hstm", Property("mtsh", 20, Le32(0) + "rtlF" + "ntlV" + Le32(128) + Bytes({0, 0, 0, 0}))},
    };
    return properties;
}

std::string PropertyList() {
    return moduleresources::ResourceBytes("PIPL", MAKEINTRESOURCEA(16000)).value_or("");
}

TEST(PropertyList, HeaderCountsElevenProperties) {
    // Resource version 1 (16 bits), list version 0, eleven properties.
    const std::string header = Bytes({1, 0}) + Le32(0) + Le32(11);
    const std::string list = PropertyList();
    ASSERT_GE(list.size(), header.size()) << "no PIPL 16000 in US English";
    EXPECT_EQ(Dump(list.substr(0, header.size())), Dump(header));
}

TEST(PropertyList, EachPropertyInOrderWithPaddedData) {
    const std::string list = PropertyList();
    size_t offset = 10;
    for (const auto& property : Properties()) {
        SCOPED_TRACE(property.key);
        ASSERT_LE(offset + property.bytes.size(), list.size()) << "the list ends early";
        ASSERT_EQ(Dump(list.substr(offset, property.bytes.size())), Dump(property.bytes));
        offset += property.bytes.size();
    }
    EXPECT_EQ(list.size(), offset) << "bytes after the last property";
}

} // namespace
