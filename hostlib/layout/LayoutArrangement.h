// The layout arithmetic: sizes of items and groups in pixels, measured with the dialog's font
// through a TextMeasure, and the place of every item in the dialog's client area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/layout/LayoutScript.h"

namespace layout {

// Measurement with the dialog's font, in pixels.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual int32_t TextWidth(std::string_view shownText) const = 0;
    // The largest advance among the printable ASCII characters.
    virtual int32_t MaxCharWidth() const = 0;
    virtual int32_t LineHeight() const = 0;
};

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum class TextAlign : uint8_t { Left, Centre, Right };

struct PlacedItem {
    NodeKind kind = NodeKind::User;
    int32_t id = -1; // -1 for items without a view
    std::optional<int32_t> slot;
    PixelRect rect;        // in the client area; popups: the closed field
    std::string text;      // as shown
    std::string className; // shown part of the layout's class, empty for the kind's own
    TextAlign textAlign = TextAlign::Left;
    bool tabStop = false;
    bool defaultButton = false;
    bool startsGroup = false; // WS_GROUP: starts a window group
    bool offscreen = false;
};

struct Arrangement {
    std::string title; // as shown
    bool standardAboutBox = false;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    // In template order: items with a slot by slot, then the others in the order written.
    std::vector<PlacedItem> items;
};

// Fixed proportions of items the layout does not size, in pixels.
inline constexpr int32_t dialogMargin = 11;
inline constexpr int32_t defaultSpacing = 6;
inline constexpr int32_t buttonMinWidth = 75;
inline constexpr int32_t buttonHeight = 23;
inline constexpr int32_t popupListHeight = 120; // the dropped list below a popup's field

// Null when a size is negative or too large, or two items share a slot or an id.
std::optional<Arrangement> ArrangeLayout(const Layout& layout, const TextMeasure& measure);

} // namespace layout
