// Writes DLGTEMPLATE and DLGITEMTEMPLATE records: little-endian words, UTF-16 strings, every
// item on a 4-byte boundary.
#include "hostlib/layout/DialogTemplate.h"

#include <array>
#include <charconv>

namespace layout {

namespace {

// What 0x80 to 0x9F mean in Windows-1252 (0 where the code page leaves them undefined).
constexpr std::array<char16_t, 32> cp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Builds the template in a byte vector, low byte first whatever the machine's own order. Alignment
// is counted from the start of the buffer.
class Writer {
public:
    void Word(uint16_t value) {
        bytes_.push_back(uint8_t(value & 0xFF));
        bytes_.push_back(uint8_t(value >> 8));
    }
    // Negative values are stored in two's complement, so -1 becomes 0xFFFF.
    void Short(int32_t value) { Word(uint16_t(int16_t(value))); }
    void Dword(uint32_t value) {
        Word(uint16_t(value & 0xFFFF));
        Word(uint16_t(value >> 16));
    }
    void String(std::u16string_view text) {
        for (char16_t c : text) {
            Word(uint16_t(c));
        }
        // The terminator is written for empty text too; that single zero word is how the template
        // expresses an empty string.
        Word(0);
    }
    void Align4() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    // Moves the buffer out, so it must be the last call on a Writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Pixels to dialog units, rounded to the nearest unit (negative values alike).
int32_t ToUnits(int32_t pixels, int32_t unitsPerBase, int32_t base) {
    // The base must be positive. With 4 units per base of 6, 100 pixels give (400 + 3) / 6 = 67
    // units.
    const int64_t scaled = int64_t(pixels) * unitsPerBase;
    const int64_t half = base / 2;
    // Integer division truncates toward zero, so negative values are mirrored, rounded and
    // mirrored back: -100 pixels give -67, not -66.
    return int32_t(scaled >= 0 ? (scaled + half) / base : -((-scaled + half) / base));
}

// A control's class is given either by atom or by name; a non-zero atom wins when the item is
// written.
struct ItemClass {
    uint16_t atom = 0; // a predefined class, or 0 for a named one
    std::u16string name;
    uint32_t style = 0;
    uint32_t exStyle = 0;
};

// Supplies the class and the styles peculiar to it; the caller adds child, visible, tab stop and
// group.
ItemClass ClassOf(const PlacedItem& item, const TemplateClasses& classes) {
    ItemClass result;
    switch (item.kind) {
    case NodeKind::Button:
        result.atom = buttonAtom;
        result.style = item.defaultButton ? style::bsDefPushButton : 0;
        break;
    case NodeKind::StaticText:
        result.atom = staticAtom;
        result.style = item.textAlign == TextAlign::Centre  ? style::ssCenter
                       : item.textAlign == TextAlign::Right ? style::ssRight
                                                            : 0;
        break;
    case NodeKind::Edit:
        result.atom = editAtom;
        result.style = style::esAutoHScroll;
        result.exStyle = style::exClientEdge;
        break;
    case NodeKind::Popup:
        result.atom = comboBoxAtom;
        result.style = style::cbsDropDownList | style::vscroll;
        break;
    case NodeKind::Slider:
        result.name = classes.slider;
        break;
    default: {
        // User items and controls: by the class the layout names. "preview" is the module's
        // preview class, "slider" and "button" the library's and the system's own.
        const std::string& named = item.className;
        if (named == "preview") {
            result.name = u"Preview";
        } else if (named == "slider") {
            result.name = classes.slider;
        } else if (named == "button") {
            // Only the class is set here, so a button named this way gets no default-button style.
            result.atom = buttonAtom;
        } else if (named.empty()) {
            result.atom = staticAtom;
        } else {
            // An unrecognised name goes into the template as it is, and a window class of that
            // name must be registered when the dialog is created.
            result.name = WidenText(named);
        }
        break;
    }
    }
    return result;
}

bool ReadNumber(std::string_view& text, int32_t& value) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blanks or plus sign and rejects numbers outside int32_t. From
    // "12,5" it takes 12 and leaves ",5"; on failure the text is not advanced.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin) {
        return false;
    }
    text.remove_prefix(size_t(stop - begin));
    return true;
}

bool ReadSymbol(std::string_view& text, char symbol) {
    if (text.empty() || text.front() != symbol) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

} // namespace

PixelRect WindowRect(const PlacedItem& item) {
    PixelRect rect = item.rect;
    // Both the template item and the placement text take their rectangle from here, so the two
    // agree on a popup's height.
    if (item.kind == NodeKind::Popup) {
        rect.height += popupListHeight;
    }
    return rect;
}

std::string EncodePlacements(const Arrangement& arrangement) {
    // A 200 by 100 client area with one 80 by 14 item at 10, 20 becomes "200,100;10,20,80,14".
    std::string text =
        std::to_string(arrangement.clientWidth) + "," + std::to_string(arrangement.clientHeight);
    for (const PlacedItem& item : arrangement.items) {
        const PixelRect rect = WindowRect(item);
        // Appended piece by piece: GCC 12 at -O3 warns falsely about `";" + std::string`.
        text += ';';
        text += std::to_string(rect.x);
        text += ',';
        text += std::to_string(rect.y);
        text += ',';
        text += std::to_string(rect.width);
        text += ',';
        text += std::to_string(rect.height);
    }
    return text;
}

std::optional<Placements> DecodePlacements(std::string_view text) {
    Placements placements;
    // Accepts exactly what EncodePlacements writes. "200,100" alone is valid and yields no
    // rectangles.
    if (!ReadNumber(text, placements.clientWidth) || !ReadSymbol(text, ',') ||
        !ReadNumber(text, placements.clientHeight)) {
        return std::nullopt;
    }
    while (!text.empty()) {
        PixelRect rect;
        // The short-circuit order does the parsing, since each successful read removes its
        // characters from the text. A stray character or a missing number rejects the whole text,
        // so no partial list is returned.
        if (!ReadSymbol(text, ';') || !ReadNumber(text, rect.x) || !ReadSymbol(text, ',') ||
            !ReadNumber(text, rect.y) || !ReadSymbol(text, ',') || !ReadNumber(text, rect.width) ||
            !ReadSymbol(text, ',') || !ReadNumber(text, rect.height)) {
            return std::nullopt;
        }
        placements.rects.push_back(rect);
    }
    return placements;
}

std::u16string WidenText(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would break both the range
        // test and the table index.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0) {
            const char16_t mapped = cp1252High[byte - 0x80];
            // Byte 0x80 becomes U+20AC, while an undefined one such as 0x81 keeps its value as
            // U+0081. Outside this block Windows-1252 and Unicode agree.
            wide.push_back(mapped != 0 ? mapped : char16_t(byte));
        } else {
            wide.push_back(char16_t(byte));
        }
    }
    return wide;
}

std::vector<uint8_t> BuildDialogTemplate(const Arrangement& arrangement, const TemplateFont& font,
                                         const TemplateClasses& classes) {
    // A dialog unit is a quarter of the base width across and an eighth of the base height down.
    // At a base of 6 by 13, 120 by 26 pixels become 80 by 16 units.
    const auto unitsX = [&](int32_t pixels) { return ToUnits(pixels, 4, font.baseWidth); };
    const auto unitsY = [&](int32_t pixels) { return ToUnits(pixels, 8, font.baseHeight); };

    Writer out;
    // dsSetFont announces the point size and face written after the title; without it those words
    // would be read as the first item.
    uint32_t dialogStyle = style::popup | style::caption | style::dsModalFrame | style::dsSetFont;
    // Without the system menu, a standard about box has no close button in its caption.
    if (!arrangement.standardAboutBox) {
        dialogStyle |= style::sysmenu;
    }
    out.Dword(dialogStyle);
    out.Dword(0);
    // The extra one is the placement item added at the end; the count must match the items written
    // or the template is misread.
    out.Word(uint16_t(arrangement.items.size() + 1));
    out.Short(0);
    out.Short(0);
    out.Short(unitsX(arrangement.clientWidth));
    out.Short(unitsY(arrangement.clientHeight));
    out.Word(0); // no menu
    out.Word(0); // the standard dialog class
    out.String(WidenText(arrangement.title));
    out.Word(font.pointSize);
    out.String(font.face);

    const auto item = [&](uint32_t itemStyle, uint32_t exStyle, const PixelRect& rect, int32_t id,
                          const ItemClass& itemClass, std::u16string_view text) {
        // The strings before it have any length, so the padding comes first: the reader looks for
        // each item at the next 4-byte boundary.
        out.Align4();
        out.Dword(itemStyle);
        out.Dword(exStyle);
        out.Short(unitsX(rect.x));
        out.Short(unitsY(rect.y));
        out.Short(unitsX(rect.width));
        out.Short(unitsY(rect.height));
        out.Word(uint16_t(id));
        if (itemClass.atom != 0) {
            // The word 0xFFFF tells the reader that a class atom follows instead of a name.
            out.Word(0xFFFF);
            out.Word(itemClass.atom);
        } else {
            out.String(itemClass.name);
        }
        out.String(text);
        out.Word(0); // no creation data
    };

    for (const PlacedItem& placed : arrangement.items) {
        const ItemClass itemClass = ClassOf(placed, classes);
        uint32_t itemStyle = style::child | style::visible | itemClass.style;
        if (placed.tabStop) {
            itemStyle |= style::tabstop;
        }
        if (placed.startsGroup) {
            itemStyle |= style::group;
        }
        item(itemStyle, itemClass.exStyle, WindowRect(placed), placed.id, itemClass,
             WidenText(placed.text));
    }
    // Comes after the real controls, so the n-th rectangle in its text belongs to the n-th item of
    // the template. It lacks the visible style and is disabled, so it neither shows nor takes
    // input.
    ItemClass placement;
    placement.name = classes.placement;
    // The id -1 is stored as 0xFFFF, and the empty rectangle gives the window no size.
    item(style::child | style::disabled, 0, PixelRect{}, -1, placement,
         WidenText(EncodePlacements(arrangement)));
    out.Align4();
    return out.Take();
}

} // namespace layout
