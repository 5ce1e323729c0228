/*
 * Builds property lists in memory and checks what DescribeModule makes of them. Small encoders lay
 * out numbers and texts as bytes, and SmoothingModuleList puts them together as one list that must
 * be accepted. The other tests start from a new copy of that list and damage it: a missing
 * scripting property must leave the event empty, while the other damage must end in a JobError
 * that names the file and the reason.
 */
#include "host/program/ModuleDescription.h"

#include <gtest/gtest.h>

#include "contract/HostDescriptors.h"
#include "host/program/JobError.h"

using veltane::host::PiplProperty;
using veltane::host::PropertyList;

namespace {

// Each cast keeps the low eight bits, so 0x00040000 becomes the bytes 0, 0, 4, 0.
std::vector<uint8_t> LittleEndian(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// Zero bytes fill up to a multiple of four; empty data stays empty.
std::vector<uint8_t> Padded(std::vector<uint8_t> data) {
    while (data.size() % 4 != 0) {
        data.push_back(0);
    }
    return data;
}

// The length must fit its single byte, so a text may have at most 255 characters. "Blur" becomes
// 4, its four letters and three zeros of padding.
std::vector<uint8_t> PascalText(const std::string& text) {
    std::vector<uint8_t> data = {uint8_t(text.size())};
    data.insert(data.end(), text.begin(), text.end());
    return Padded(data);
}

// The terminator is added before the padding: "ENTRYPOINT" takes 11 bytes with it, then 12.
std::vector<uint8_t> CText(const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return Padded(data);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> data;
    for (const auto& part : parts) {
        data.insert(data.end(), part.begin(), part.end());
    }
    return data;
}

// Taking the key as an array of five makes a key that is not four letters and a terminator fail to
// compile.
PiplProperty Property(const char (&key)[5], std::vector<uint8_t> data) {
    return PiplProperty{FourCharCode("KRVN"), FourCharCode(key), 0, std::move(data)};
}

// The smoothing module's list, property by property.
PropertyList SmoothingModuleList() {
    PropertyList list;
    list.resourceVersion = 1;
    // 'hstm' has to stay last, because the test without scripting takes it away with pop_back.
    list.properties = {
        Property("kind", LittleEndian(FourCharCode("KRFL"))),
        Property("name", PascalText("Veltane...")),
        Property("catg", PascalText("Blur")),
        Property("vers", LittleEndian(0x00040000)),
        Property("wx86", CText("ENTRYPOINT")),
        Property("mode", {0x59, 0xC0, 0x00, 0x00}),
        Property("hstm", Join({LittleEndian(0),
                               LittleEndian(FourCharCode("Fltr")),
                               LittleEndian(FourCharCode("Vltn")),
                               LittleEndian(128),
                               {0, 0, 0, 0}})),
    };
    return list;
}

TEST(KrfhostModuleDescription, TheSmoothingModulesListIsRead) {
    const ModuleDescription module = DescribeModule(SmoothingModuleList(), "VELDRAN.KRF");
    EXPECT_EQ(module.name, "Veltane...");
    EXPECT_EQ(module.category, "Blur");
    EXPECT_EQ(module.interfaceVersion, 0x00040000u);
    // The upper 16 bits are the number before the point and the lower 16 the one after it, so
    // 0x00000001 reads as 0.1.
    EXPECT_EQ(InterfaceVersionText(module.interfaceVersion), "4.0");
    EXPECT_EQ(module.entryName, "ENTRYPOINT");
    // Modes are bits counted from the top of the first byte: 0x59 is 01011001, giving 1, 3, 4 and
    // 7, and 0xC0 gives 8 and 9.
    EXPECT_EQ(module.modes.List(), (std::vector<int32_t>{1, 3, 4, 7, 8, 9}));
    // Stops the test here when there is no event, since the next lines dereference it.
    ASSERT_TRUE(module.event);
    EXPECT_EQ(module.event->eventClass, FourCharCode("Fltr"));
    EXPECT_EQ(module.event->eventId, FourCharCode("Vltn"));
    EXPECT_EQ(module.event->terminologyId, 128);
}

TEST(KrfhostModuleDescription, AModuleWithoutScriptingHasNoEvent) {
    PropertyList list = SmoothingModuleList();
    list.properties.pop_back();
    EXPECT_FALSE(DescribeModule(list, "X.KRF").event);
}

struct Fault {
    const char* key;           // the property to change
    std::vector<uint8_t> data; // its new data; with `remove` the property goes
    // Keeps an absent property apart from one that is present with no data, which must give
    // different messages.
    bool remove;
    const char* message;
};

TEST(KrfhostModuleDescription, MissingOrMalformedPropertiesAreRefused) {
    // The malformed texts break one rule each: the 'name' length says 9 where three bytes follow,
    // and 'ENTR' has no terminating zero.
    const Fault faults[] = {
        {"kind", {}, true, "no 'kind' property"},
        {"kind", LittleEndian(FourCharCode("KRFX")), false, "not a filter module (kind 'KRFX')"},
        {"kind", {1, 2}, false, "'kind' property is too short"},
        {"name", {}, true, "no 'name' property"},
        {"name", {}, false, "'name' property does not hold a text"},
        {"name", {9, 'a', 'b', 0}, false, "'name' property does not hold a text"},
        {"catg", {}, true, "no 'catg' property"},
        {"vers", {}, true, "no 'vers' property"},
        {"vers", LittleEndian(0x00050000), false, "interface version 5.0"},
        {"vers", LittleEndian(0x00000001), false, "interface version 0.1"},
        {"wx86", {}, true, "no 'wx86' property"},
        {"wx86", {'E', 'N', 'T', 'R'}, false, "'wx86' property does not hold a text"},
        {"mode", {}, true, "no 'mode' property"},
        {"mode", {}, false, "'mode' property is too short"},
        {"hstm", {0, 0, 0, 0, 0, 0, 0, 0}, false, "'hstm' property is malformed"},
        {"hstm",
         Join({LittleEndian(0),
               LittleEndian(1),
               LittleEndian(2),
               LittleEndian(3),
               {'a', 'b', 'c', 'd'}}),
         false, "'hstm' property is malformed"},
    };
    for (const Fault& fault : faults) {
        // A new list for each fault, so that one change cannot hide the next.
        PropertyList list = SmoothingModuleList();
        for (auto at = list.properties.begin(); at != list.properties.end(); ++at) {
            // FourCharCode takes an array of five characters, so the pointer is cast back to one;
            // this holds only while each key is a four-letter literal.
            if (at->key != FourCharCode(*reinterpret_cast<const char(*)[5]>(fault.key))) {
                continue;
            }
            if (fault.remove) {
                list.properties.erase(at);
            } else {
                at->data = fault.data;
            }
            // Erasing leaves the iterator invalid, so the loop must end before it is advanced.
            break;
        }
        try {
            DescribeModule(list, "BAD.KRF");
            ADD_FAILURE() << "accepted: " << fault.message;
        } catch (const JobError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the start of the message.
            EXPECT_EQ(message.rfind("BAD.KRF: ", 0), 0u) << message;
            EXPECT_NE(message.find(fault.message), std::string::npos) << message;
        }
    }
}

} // namespace
