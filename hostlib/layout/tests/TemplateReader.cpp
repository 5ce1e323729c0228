/*
 * Parses the bytes of a dialog template into plain structures, taking the fields in the order in
 * which they are stored. A cursor over the buffer supplies little-endian words, from which double
 * words and strings are built. Reading past the end sets a failure flag that stays set and yields
 * zero, so the parser tests the flag between items and once more at the end instead of after each
 * field.
 */
#include "hostlib/layout/tests/TemplateReader.h"

namespace layout::testing {

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    uint16_t Word() {
        if (at_ + 2 > size_) {
            ok_ = false;
            return 0;
        }
        const uint16_t value = uint16_t(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    uint32_t Dword() {
        // The low word is read in its own statement because the operands of | may be evaluated in
        // either order.
        const uint32_t low = Word();
        return low | (uint32_t(Word()) << 16);
    }
    std::u16string String() {
        std::u16string text;
        for (uint16_t c = Word(); ok_ && c != 0; c = Word()) {
            text.push_back(char16_t(c));
        }
        return text;
    }
    // Rounds up to a multiple of four counted from the start of the buffer: 26 becomes 28, and 28
    // stays.
    void Align4() { at_ = (at_ + 3) & ~size_t(3); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace

std::optional<ReadTemplate> ReadDialogTemplate(const uint8_t* data, size_t size) {
    Reader in(data, size);
    ReadTemplate result;
    result.style = in.Dword();
    // The extended style, and the x and y below, are read only to move the cursor on.
    in.Dword();
    const uint16_t count = in.Word();
    in.Word();
    in.Word();
    result.cx = int16_t(in.Word());
    result.cy = int16_t(in.Word());
    if (in.Word() != 0 || in.Word() != 0) {
        return std::nullopt; // menus and private dialog classes are never written
    }
    result.title = in.String();
    result.pointSize = in.Word();
    result.face = in.String();
    for (uint16_t index = 0; index < count && in.ok(); ++index) {
        in.Align4();
        ReadItem item;
        item.style = in.Dword();
        item.exStyle = in.Dword();
        item.x = int16_t(in.Word());
        item.y = int16_t(in.Word());
        item.cx = int16_t(in.Word());
        item.cy = int16_t(in.Word());
        item.id = in.Word();
        const uint16_t first = in.Word();
        // 0xFFFF announces an atom in the next word. Any other value is already the first
        // character of the class name, or its terminator, so the loop starts with it.
        if (first == 0xFFFF) {
            item.classAtom = in.Word();
        } else {
            for (uint16_t c = first; in.ok() && c != 0; c = in.Word()) {
                item.className.push_back(char16_t(c));
            }
        }
        item.text = in.String();
        // A nonzero count would mean creation data after the item, which this reader rejects.
        const uint16_t extra = in.Word();
        if (extra != 0) {
            return std::nullopt;
        }
        result.items.push_back(item);
    }
    if (!in.ok()) {
        return std::nullopt;
    }
    return result;
}

std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text) {
        narrow.push_back(c < 0x80 ? char(c) : '?');
    }
    return narrow;
}

} // namespace layout::testing
