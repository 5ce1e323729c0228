// The scripting terminology: one suite with the filter's event, its four parameters and the two
// enumerations. Texts carry a length byte and nothing is aligned.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using moduleresources::Bytes;
using moduleresources::Dump;
using moduleresources::Le16;

// One run of consecutive bytes in the resource, with the words that name it in a failure message.
struct Section {
    const char* what;
    std::string bytes;
};

// Four-character codes appear reversed ('TSRY' is "YRST"); each text follows its length byte;
// an empty description is a single zero byte.
const std::vector<Section>& Sections() {
    // The sections are listed in the order they lie in the resource. Radius shows how a parameter
    // adds up: length byte 1, text 30, key 4, type 4, empty description 1, flags 2, so 42 bytes.
    // Quality and Mode use their own key as type, and the enumerations further down open with that
    // same code. A changed text needs its length byte changed as well.
    static const std::vector<Section> sections = {
        {"header: 1, version 1.0, language 0, script 0, one suite",
         Le16(1) + Bytes({1, 0}) + Le16(0) + Le16(0) + Le16(1)},
        {"suite, level 0, version 0, one event", Bytes({31}) + "$$$/AETE/Common/Tessary=Tessary" +
                                                     Bytes({0}) + "YRST" + Le16(0) + Le16(0) +
                                                     Le16(1)},
        {"event: reply 'null', direct parameter '#ImR', four parameters",
         Bytes({49}) + "$$$/KorvanePlugin/Veltane/DialogName/Name=Veltane" + Bytes({0}) + "rtlF" +
             "ntlV" + "llun" + Bytes({0}) + Le16(0x0000) + "RmI#" + Bytes({0}) + Le16(0xB000) +
             Le16(4)},
        {"parameter Radius", Bytes({30}) + "$$$/AETE/Veltane/Radius=Radius" + " sdR" + "buod" +
                                 Bytes({0}) + Le16(0x0000)},
        {"parameter Threshold", Bytes({36}) + "$$$/AETE/Veltane/Threshold=Threshold" + "hshT" +
                                    "buod" + Bytes({0}) + Le16(0x0000)},
        {"parameter Quality", Bytes({32}) + "$$$/AETE/Veltane/Quality=Quality" + "yQlV" + "yQlV" +
                                  Bytes({0}) + Le16(0x2000)},
        {"parameter Mode",
         Bytes({26}) + "$$$/AETE/Veltane/Mode=Mode" + "dMlV" + "dMlV" + Bytes({0}) + Le16(0x2000)},
        {"no classes, no comparison operators, two enumerations", Le16(0) + Le16(0) + Le16(2)},
        {"enumeration Quality, three values", "yQlV" + Le16(3)},
        {"value Low", Bytes({33}) + "$$$/KorvanePlugin/Veltane/Low=Low" + "wLQV" + Bytes({0})},
        {"value Medium",
         Bytes({39}) + "$$$/KorvanePlugin/Veltane/Medium=Medium" + "dMQV" + Bytes({0})},
        {"value High", Bytes({35}) + "$$$/KorvanePlugin/Veltane/High=High" + "gHQV" + Bytes({0})},
        {"enumeration Mode, three values", "dMlV" + Le16(3)},
        {"value Normal",
         Bytes({39}) + "$$$/KorvanePlugin/Veltane/Normal=Normal" + "rNMV" + Bytes({0})},
        {"value Edge Only",
         Bytes({44}) + "$$$/KorvanePlugin/Veltane/EdgeOnly=Edge Only" + "gEMV" + Bytes({0})},
        {"value Overlay Edge",
         Bytes({50}) + "$$$/KorvanePlugin/Veltane/OverlayEdge=Overlay Edge" + "vOMV" + Bytes({0})},
    };
    return sections;
}

// A missing resource becomes an empty string, so both tests can report it as a plain failure.
std::string Terminology() {
    return moduleresources::ResourceBytes("AETE", MAKEINTRESOURCEA(128)).value_or("");
}

// Walks the resource section by section. The fatal checks end the test at the first difference,
// because later offsets mean nothing once an earlier section has another size.
TEST(Terminology, SectionsFollowOneAnotherUnaligned) {
    const std::string terminology = Terminology();
    ASSERT_FALSE(terminology.empty()) << "no AETE 128 in US English";
    size_t offset = 0;
    for (const auto& section : Sections()) {
        SCOPED_TRACE(section.what);
        // The length is checked first, since substr throws when the offset lies past the end and
        // otherwise returns fewer bytes than asked for.
        ASSERT_LE(offset + section.bytes.size(), terminology.size()) << "the resource ends early";
        ASSERT_EQ(Dump(terminology.substr(offset, section.bytes.size())), Dump(section.bytes));
        // No padding is added: the header ends at 10, the suite at 53 and the event at 128, so the
        // event starts at an odd offset.
        offset += section.bytes.size();
    }
    EXPECT_EQ(terminology.size(), offset) << "bytes after the last enumeration";
}

// The total is counted apart from Sections(), so a section dropped from that table together with
// its bytes in the resource still shows up here.
TEST(Terminology, WholeResourceIs594Bytes) {
    // 10 header, 43 suite, 75 event, 42 + 48 + 44 + 38 parameters, 6 counts, 131 + 157
    // enumerations.
    EXPECT_EQ(Terminology().size(), 594u);
}

} // namespace
