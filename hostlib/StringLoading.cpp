// PIZLoadString: a string of the module's string table, without its "$$$/Key=" prefix.
#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "contract/UtilityLibrary.h"

namespace {

// The stored UTF-16 text of a string-table entry, read straight from the resource block so that
// its length is not limited by any buffer. Empty when the entry is absent (the resource format
// cannot tell an empty entry from a missing one, nor can LoadString).
std::wstring_view StoredString(HMODULE module, uint32_t id) {
    if (id > 0xFFFFu) {
        return {};
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), MAKEINTRESOURCEW(6));
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const auto* words = static_cast<const WCHAR*>(LockResource(loaded));
    const DWORD totalWords = SizeofResource(module, found) / sizeof(WCHAR);
    if (words == nullptr) {
        return {};
    }
    // A block holds 16 entries, each a length word followed by that many characters.
    DWORD at = 0;
    for (uint32_t index = 0; index < id % 16; ++index) {
        if (at >= totalWords) {
            return {};
        }
        at += 1u + words[at];
    }
    if (at >= totalWords || words[at] == 0 || words[at] > totalWords - at - 1) {
        return {};
    }
    return std::wstring_view(words + at + 1, words[at]);
}

// A keyed text "$$$/Key=Text" yields "Text"; a keyed text without "=" and any plain text are
// delivered whole.
std::wstring_view ShownPart(std::wstring_view stored) {
    if (stored.substr(0, 4) == L"$$$/") {
        const size_t equals = stored.find(L'=');
        if (equals != std::wstring_view::npos) {
            return stored.substr(equals + 1);
        }
    }
    return stored;
}

std::string ToAnsi(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string converted(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), converted.data(), size,
                            nullptr, nullptr);
    }
    return converted;
}

} // namespace

extern "C" int32_t HOST_CALL PIZLoadString(void* moduleInstance, uint32_t id, char* buffer,
                                           int32_t bufferSize) {
    const std::wstring_view stored = StoredString(static_cast<HMODULE>(moduleInstance), id);
    if (buffer != nullptr && bufferSize > 0) {
        const std::string text = stored.empty() ? std::string() : ToAnsi(ShownPart(stored));
        const size_t copied = std::min(text.size(), size_t(bufferSize) - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return stored.empty() ? 0 : 1;
}
