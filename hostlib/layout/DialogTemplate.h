// The in-memory DLGTEMPLATE of an arranged layout, byte for byte as the window system reads it.
// Dialog units cannot express every pixel size at every font, so the template also carries a
// hidden last item of the placement class whose text lists the exact pixel rectangles; the
// library's window of that class applies them while the dialog is being created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/layout/LayoutArrangement.h"

namespace layout {

namespace style {
inline constexpr uint32_t popup = 0x80000000u;
inline constexpr uint32_t child = 0x40000000u;
inline constexpr uint32_t visible = 0x10000000u;
inline constexpr uint32_t disabled = 0x08000000u;
inline constexpr uint32_t caption = 0x00C00000u;
inline constexpr uint32_t vscroll = 0x00200000u;
inline constexpr uint32_t sysmenu = 0x00080000u;
inline constexpr uint32_t group = 0x00020000u;
inline constexpr uint32_t tabstop = 0x00010000u;
inline constexpr uint32_t dsSetFont = 0x40u;
inline constexpr uint32_t dsModalFrame = 0x80u;
inline constexpr uint32_t bsDefPushButton = 0x1u;
inline constexpr uint32_t esAutoHScroll = 0x80u;
inline constexpr uint32_t ssCenter = 0x1u;
inline constexpr uint32_t ssRight = 0x2u;
inline constexpr uint32_t cbsDropDownList = 0x3u;
inline constexpr uint32_t exClientEdge = 0x200u;
} // namespace style

// The predefined control classes of a template, by atom.
inline constexpr uint16_t buttonAtom = 0x0080;
inline constexpr uint16_t editAtom = 0x0081;
inline constexpr uint16_t staticAtom = 0x0082;
inline constexpr uint16_t comboBoxAtom = 0x0085;

struct TemplateFont {
    std::u16string face;
    uint16_t pointSize = 8;
    // The font's dialog base units in pixels: the average character width and the height.
    int32_t baseWidth = 6;
    int32_t baseHeight = 13;
};

struct TemplateClasses {
    std::u16string slider;    // the library's slider class
    std::u16string placement; // the library's placement class
};

// The window rectangle of an item in pixels: a popup's includes its dropped list.
PixelRect WindowRect(const PlacedItem& item);

// "W,H" of the client area, then ";x,y,w,h" for every item in template order.
std::string EncodePlacements(const Arrangement& arrangement);

struct Placements {
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    std::vector<PixelRect> rects;
};
std::optional<Placements> DecodePlacements(std::string_view text);

// Windows-1252 text as UTF-16.
std::u16string WidenText(std::string_view text);

// The template, its size a multiple of 4.
std::vector<uint8_t> BuildDialogTemplate(const Arrangement& arrangement, const TemplateFont& font,
                                         const TemplateClasses& classes);

} // namespace layout
