// The ids of the generated header, which the code uses, name the resources the code expects in
// the built module: its layouts, its texts and the items of the parameter dialog.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostlib/layout/LayoutScript.h"
#include "resources/ResourceIds.h"

namespace {

// Nothing when the module lacks the resource, so callers check the result before using the layout.
// MAKEINTRESOURCEA keeps the low 16 bits of the id.
std::optional<layout::Layout> ModuleLayout(int32_t id) {
    const auto bytes = moduleresources::ResourceBytes("EXVW", MAKEINTRESOURCEA(id));
    if (!bytes) {
        return std::nullopt;
    }
    return layout::ParseLayoutResource(reinterpret_cast<const uint8_t*>(bytes->data()),
                                       bytes->size());
}

// Searches depth first, each node before its children, so the first match in that order wins if a
// number occurs twice. The result points into the given nodes, which must stay alive while it is
// used.
const layout::Node* NodeOfView(const std::vector<layout::Node>& nodes, int32_t view) {
    for (const layout::Node& node : nodes) {
        // A node without a view holds an empty optional, which equals no number, so it is skipped
        // but its children are still searched.
        if (node.view == view) {
            return &node;
        }
        if (const layout::Node* found = NodeOfView(node.children, view)) {
            return found;
        }
    }
    return nullptr;
}

TEST(ResourceIds, LayoutsAreTheDialogsTheCodeOpens) {
    const struct {
        int32_t id;
        const char* title;
    } cases[] = {{parameterDialogLayout, "Veltane"}, {aboutBoxLayout, "About Veltane"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto parsed = ModuleLayout(c.id);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(layout::ShownText(parsed->title), c.title);
    }
}

TEST(ResourceIds, ItemsAreTheControlsTheCodeDrives) {
    const auto parsed = ModuleLayout(parameterDialogLayout);
    ASSERT_TRUE(parsed);
    // Kind and slot are checked together with the id. If the ids of the radius field and the
    // radius slider were exchanged, the lookup would still find a node, but Edit with slot 6 would
    // meet Slider with slot 8.
    const struct {
        int id;
        layout::NodeKind kind;
        int32_t slot;
    } cases[] = {
        {radiusFieldItem, layout::NodeKind::Edit, 6},
        {radiusSliderItem, layout::NodeKind::Slider, 8},
        {thresholdFieldItem, layout::NodeKind::Edit, 7},
        {thresholdSliderItem, layout::NodeKind::Slider, 9},
        {qualityPopupItem, layout::NodeKind::Popup, 12},
        {modePopupItem, layout::NodeKind::Popup, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const layout::Node* node = NodeOfView(parsed->children, c.id);
        // A missing item ends the whole test here, as the lines below dereference the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, c.kind);
        EXPECT_EQ(node->slot, c.slot);
    }
}

TEST(ResourceIds, TextsAreTheOnesTheCodeLoads) {
    // Entries such as qualityFirstText + 3 fix the distance from a named id, so renumbering a text
    // inside such a run fails even when the first id still fits. The texts are compared in full,
    // including the key before the equals sign where there is one.
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {
        {memoryShortText, "Insufficient"},
        {memoryShortText + 2, "memory."},
        {noDisplayProcText + 2, "DisplayProc"},
        {noAdvanceStateText + 2, "AdvanceStateProc"},
        {hostFailedText, "Host"},
        {hostFailedText + 2, "failure"},
        {rangeLineText,
         "$$$/KorvanePlugin/Shared/ANumberBetween=A number between %3.1f and %3.1f is required."},
        {closestValueText, "$$$/KorvanePlugin/Shared/ClosestValueInserted=Closest value inserted."},
        {lastGoodValueText,
         "$$$/KorvanePlugin/Shared/LastGoodValueInserted=Last good value inserted."},
        {filterNameText, "$$$/Veltane/String1000/PluginName=Veltane"},
        {qualityFirstText, "$$$/KorvanePlugin/Shared/Low=Low"},
        {qualityFirstText + 3, "$$$/KorvanePlugin/Shared/Value0=0"},
        {modeFirstText, "$$$/KorvanePlugin/Shared/Normal=Normal"},
        {modeFirstText + 3, "$$$/KorvanePlugin/Shared/Value0=0"},
        {cancelLabelText, "$$$/KorvanePlugin/Shared/Cancel=Cancel"},
        {resetLabelText, "$$$/KorvanePlugin/Shared/Reset=Reset"},
    };
    const HMODULE image = moduleresources::ModuleImage();
    ASSERT_NE(image, nullptr) << moduleresources::ModulePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        char text[256] = {};
        // LoadStringA returns the number of characters copied, without the terminator, and cuts a
        // text that does not fit the buffer. No language is passed here, unlike in ResourceBytes.
        const int length = LoadStringA(image, c.id, text, sizeof text);
        // A missing string gives length 0 and so an empty text, which differs from each expected
        // one and fails with its id in the trace.
        EXPECT_EQ(std::string(text, length > 0 ? length : 0), c.text);
    }
}

} // namespace
