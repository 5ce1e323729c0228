// Reads a DLGTEMPLATE back into plain values, so tests can check what the window system will see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layout::testing {

struct ReadItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint16_t classAtom = 0; // 0 when the class is named
    std::u16string className;
    std::u16string text;
};

struct ReadTemplate {
    uint32_t style = 0;
    int16_t cx = 0, cy = 0;
    std::u16string title;
    uint16_t pointSize = 0;
    std::u16string face;
    std::vector<ReadItem> items;
};

// Null when the bytes end early or an item is not on a 4-byte boundary.
std::optional<ReadTemplate> ReadDialogTemplate(const uint8_t* data, size_t size);

std::string Narrow(const std::u16string& text);

} // namespace layout::testing
