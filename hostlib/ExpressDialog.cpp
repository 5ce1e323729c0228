// PIDMWinExpressDialog: dialog templates built from a module's "EXVW" layout resources, measured
// with the dialog's own font. Templates are kept per module and layout id until the library
// unloads, so a module may use one as long as it likes.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "contract/UtilityLibrary.h"
#include "hostlib/ExpressDialog.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"
#include "hostlib/layout/DialogTemplate.h"

namespace {

// BuildTemplate repeats this name as a char16_t literal for the template. Change both together, or
// texts are measured in one font and shown in another.
constexpr wchar_t dialogFace[] = L"MS Shell Dlg";
constexpr int dialogPointSize = 8;

// Atomic because PIDMWinExpressDialog reads it before taking the cache lock.
std::atomic<bool> failExpressDialog{false};

// Callers hold pointers into the buffer of words, so a cached entry must not be rebuilt, resized
// or dropped while the library is loaded.
struct CachedTemplate {
    HMODULE module;
    int32_t layoutId;
    std::vector<DWORD> words; // DWORD storage keeps the template aligned
};

struct TemplateCache {
    std::mutex lock;
    std::vector<std::unique_ptr<CachedTemplate>> templates;
};

TemplateCache& Cache() {
    static TemplateCache cache;
    return cache;
}

// Finds the module that contains this function's own address, which is the library and not the
// program that loaded it. The reference count stays unchanged, so asking for the handle doesn't
// keep the library loaded.
HMODULE LibraryModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LibraryModule), &module);
    return module;
}

// The font the dialog manager makes from the template, selected into a screen context.
class DialogFontMeasure : public layout::TextMeasure {
public:
    // Any early return leaves ok_ false, and the destructor releases whatever had been made by
    // then.
    DialogFontMeasure() {
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_ == nullptr) {
            return;
        }
        // The negative height asks for a character height instead of a cell height. At 96 dots per
        // inch, 8 points give 8 * 96 / 72 = 10.67, rounded to 11, so -11 is passed.
        font_ = CreateFontW(-MulDiv(dialogPointSize, GetDeviceCaps(dc_, LOGPIXELSY), 72), 0, 0, 0,
                            FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            dialogFace);
        if (font_ == nullptr) {
            return;
        }
        previous_ = SelectObject(dc_, font_);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        lineHeight_ = metrics.tmHeight;
        // The dialog base units as the window system computes them from this font.
        SIZE alphabet{};
        GetTextExtentPoint32W(dc_, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &alphabet);
        // The average width of the 52 letters, rounded to the nearest pixel: an extent of 338
        // gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of 6.5.
        baseWidth_ = (alphabet.cx / 26 + 1) / 2;
        // Only printable ASCII is tried, 0x20 to 0x7E; a character whose width can't be read is
        // passed over.
        for (UINT c = 0x20; c < 0x7F; ++c) {
            INT width = 0;
            if (GetCharWidth32W(dc_, c, c, &width)) {
                maxCharWidth_ = std::max<int32_t>(maxCharWidth_, width);
            }
        }
        ok_ = lineHeight_ > 0 && baseWidth_ > 0;
    }
    // The old font goes back into the context first, because a font must not be deleted while it
    // is selected; the context itself goes last.
    ~DialogFontMeasure() override {
        if (previous_ != nullptr) {
            SelectObject(dc_, previous_);
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
    }
    DialogFontMeasure(const DialogFontMeasure&) = delete;
    DialogFontMeasure& operator=(const DialogFontMeasure&) = delete;

    bool ok() const { return ok_; }
    int32_t baseWidth() const { return baseWidth_; }

    // Empty text and a failed measurement both count as width 0.
    int32_t TextWidth(std::string_view shownText) const override {
        const std::u16string wide = layout::WidenText(shownText);
        SIZE size{};
        if (wide.empty() || !GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(wide.data()),
                                                   int(wide.size()), &size)) {
            return 0;
        }
        return size.cx;
    }
    int32_t MaxCharWidth() const override { return maxCharWidth_; }
    int32_t LineHeight() const override { return lineHeight_; }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int32_t lineHeight_ = 0;
    int32_t baseWidth_ = 0;
    int32_t maxCharWidth_ = 0;
    bool ok_ = false;
};

// Returns an empty vector for every failure, which PIDMWinExpressDialog passes on as null.
std::vector<DWORD> BuildTemplate(HMODULE module, int32_t layoutId) {
    // MAKEINTRESOURCEW keeps only the low 16 bits, so without this check id 0x10001 would find the
    // resource with id 1.
    if (layoutId < 0 || layoutId > 0xFFFF) {
        return {};
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(layoutId), L"EXVW");
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (data == nullptr) {
        return {};
    }
    const auto parsed = layout::ParseLayoutResource(data, SizeofResource(module, found));
    if (!parsed) {
        return {};
    }
    const DialogFontMeasure measure;
    if (!measure.ok()) {
        return {};
    }
    // The template names the placement class, so the class has to be registered before a dialog is
    // created from it; otherwise the dialog manager couldn't create that item.
    const auto arrangement = layout::ArrangeLayout(*parsed, measure);
    if (!arrangement || !RegisterPlacementClass()) {
        return {};
    }
    const layout::TemplateFont font{u"MS Shell Dlg", uint16_t(dialogPointSize), measure.baseWidth(),
                                    measure.LineHeight()};
    const layout::TemplateClasses classes{reinterpret_cast<const char16_t*>(sliderClassName),
                                          reinterpret_cast<const char16_t*>(placementClassName)};
    const std::vector<uint8_t> bytes = layout::BuildDialogTemplate(*arrangement, font, classes);
    // The division rounds down, so this counts on a template whose length is a multiple of four
    // bytes.
    std::vector<DWORD> words(bytes.size() / sizeof(DWORD));
    std::memcpy(words.data(), bytes.data(), words.size() * sizeof(DWORD));
    return words;
}

// Moves every item of the dialog being created to its exact pixel rectangle and gives the
// dialog its exact client size. The item list is this window's text.
void ApplyPlacements(HWND placement, const wchar_t* text) {
    // A window name can also be a small integer in place of a pointer, which must not be read as
    // text.
    if (text == nullptr || IS_INTRESOURCE(text)) {
        return;
    }
    // The decoder takes narrow text. Anything outside ASCII becomes '?', so a wide character can't
    // be cut down to a different valid one.
    std::string narrow;
    for (const wchar_t* at = text; *at != 0; ++at) {
        narrow.push_back(*at < 0x80 ? char(*at) : '?');
    }
    const auto placements = layout::DecodePlacements(narrow);
    HWND dialog = GetParent(placement);
    if (!placements || dialog == nullptr) {
        return;
    }
    // Controls are created, and kept, in template order.
    HWND child = GetWindow(dialog, GW_CHILD);
    // Rectangles and controls are paired purely by position. This runs while the placement window
    // is being created, so only items that precede it in the template exist yet; it has to come
    // after every item it should move.
    for (const layout::PixelRect& rect : placements->rects) {
        if (child == nullptr || child == placement) {
            break;
        }
        SetWindowPos(child, nullptr, rect.x, rect.y, rect.width, rect.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // Grows the client rectangle by the dialog's borders and caption. A 300 by 200 client area
    // might become (-3, -25, 303, 203), hence a window of 306 by 228.
    RECT frame{0, 0, placements->clientWidth, placements->clientHeight};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returning 0 lets creation go on even when the placement list was unusable; the dialog then keeps
// the sizes from its template.
LRESULT CALLBACK PlacementWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        ApplyPlacements(window, reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpszName);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// The placement class belongs to the library and serves every module's dialogs: registered at
// the first template, unregistered when the library unloads.
bool RegisterPlacementClass() {
    struct Registration {
        bool registered = false;
        Registration() {
            WNDCLASSW windowClass{};
            // A global class is found by dialogs created with another module's instance handle; a
            // local one would be visible only to the library's own instance.
            windowClass.style = CS_GLOBALCLASS;
            windowClass.lpfnWndProc = PlacementWindowProc;
            windowClass.hInstance = LibraryModule();
            windowClass.lpszClassName = placementClassName;
            registered = RegisterClassW(&windowClass) != 0;
        }
        // Unregistering keeps the system from holding a class whose window procedure is no longer
        // in memory.
        ~Registration() {
            if (registered) {
                UnregisterClassW(placementClassName, LibraryModule());
            }
        }
    };
    // The constructor runs once, even with several threads calling, and its outcome is kept: a
    // failed registration is not tried again.
    static const Registration registration;
    return registration.registered;
}

extern "C" {

void* HOST_CALL PIDMWinExpressDialog(void* moduleInstance, int32_t layoutId) {
    // Checked ahead of the cache, so a simulated failure also refuses templates that were already
    // built.
    if (failExpressDialog || moduleInstance == nullptr) {
        return nullptr;
    }
    const auto module = static_cast<HMODULE>(moduleInstance);
    TemplateCache& cache = Cache();
    // Held while the template is built, so two threads asking for the same layout get one entry
    // and the same pointer.
    std::lock_guard guard(cache.lock);
    for (const auto& cached : cache.templates) {
        if (cached->module == module && cached->layoutId == layoutId) {
            return cached->words.data();
        }
    }
    std::vector<DWORD> words = BuildTemplate(module, layoutId);
    // Failures aren't cached; the next request for this layout tries again from the start.
    if (words.empty()) {
        return nullptr;
    }
    cache.templates.push_back(
        std::make_unique<CachedTemplate>(CachedTemplate{module, layoutId, std::move(words)}));
    return cache.templates.back()->words.data();
}

void HOST_CALL PluginTestFailExpressDialog(int32_t fail) {
    failExpressDialog = fail != 0;
}
}

// The cached templates stay, since a module may still hold pointers to them.
void ResetExpressDialogTestState() {
    failExpressDialog = false;
}
