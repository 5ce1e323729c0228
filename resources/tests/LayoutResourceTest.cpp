// The dialog layouts as the built module carries them: marker, script, and what the utility
// library reads from them.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "hostlib/layout/LayoutScript.h"
#include "resources/ResourceIds.h"

namespace {

// The ids a layout source may name, as the code knows them.
const std::map<std::string, int> kCodeIds = {
    {"radiusFieldItem", radiusFieldItem},       {"radiusSliderItem", radiusSliderItem},
    {"thresholdFieldItem", thresholdFieldItem}, {"thresholdSliderItem", thresholdSliderItem},
    {"qualityPopupItem", qualityPopupItem},     {"modePopupItem", modePopupItem},
};

// The source with each ${name} replaced by the code's number for it; an unknown name stays as
// written, so that the comparison with the resource fails.
std::string Source(const char* name) {
    std::ifstream file(std::string(VELTANE_LAYOUT_SOURCES) + "/" + name + ".layout",
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string script = text.str();
    for (size_t start = script.find("${"); start != std::string::npos;
         start = script.find("${", start + 1)) {
        const size_t end = script.find('}', start);
        if (end == std::string::npos) {
            break;
        }
        const auto id = kCodeIds.find(script.substr(start + 2, end - start - 2));
        if (id != kCodeIds.end()) {
            script.replace(start, end + 1 - start, std::to_string(id->second));
        }
    }
    return script;
}

void CollectViews(const std::vector<layout::Node>& nodes, std::set<int32_t>& views) {
    for (const layout::Node& node : nodes) {
        if (node.view) {
            views.insert(*node.view);
        }
        CollectViews(node.children, views);
    }
}

TEST(LayoutResources, EachLayoutIsItsSourceAfterTheMarker) {
    const struct {
        int id;
        const char* source;
        const char* title;
        std::set<int32_t> views;
    } cases[] = {
        {16500,
         "parameters",
         "Veltane",
         {1, 2, 95, 96, 97, 98, 1001, 1002, 1003, 1004, 1005, 1006, 2003, 2004, 0x6143, 0x6443}},
        {16000, "about", "About Veltane", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto bytes = moduleresources::ResourceBytes("EXVW", MAKEINTRESOURCEA(c.id));
        ASSERT_TRUE(bytes);
        ASSERT_GE(bytes->size(), 2u);
        EXPECT_EQ(bytes->substr(0, 2), "\xFD\xFF");
        // The script as written with the code's ids, without a terminator.
        const std::string source = Source(c.source);
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(bytes->substr(2), source);

        const auto parsed = layout::ParseLayoutResource(
            reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(layout::ShownText(parsed->title), c.title);
        std::set<int32_t> views;
        CollectViews(parsed->children, views);
        EXPECT_EQ(views, c.views);
    }
}

} // namespace
