// The menus as the system draws them: each popup of the menu bar is shown by TrackPopupMenu from
// a window of the test, copied at the menu loop's first idle moment and closed, and the copy is
// read for the space between each item's text and its shortcut.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/desktop/DesktopCommands.h"
#include "host/program/ModuleChoice.h"
#include "host/program/TextEncoding.h"

namespace {

constexpr wchar_t ownerClass[] = L"DesktopMenuTestOwner";

// A popup as drawn: the window's pixels (0x00RRGGBB, top-down) and each item's rectangle in them.
struct DrawnPopup {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    std::vector<RECT> items;

    uint32_t At(int32_t x, int32_t y) const {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
};

struct Capture {
    HMENU popup = nullptr;
    DrawnPopup drawn;
    bool taken = false;
};

DrawnPopup CopyPopup(HWND menuWindow, HMENU popup) {
    RedrawWindow(menuWindow, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    RECT frame{};
    GetWindowRect(menuWindow, &frame);
    DrawnPopup drawn;
    drawn.width = frame.right - frame.left;
    drawn.height = frame.bottom - frame.top;
    drawn.pixels.assign(size_t(drawn.width) * size_t(drawn.height), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = drawn.width;
    info.bmiHeader.biHeight = -drawn.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC source = GetWindowDC(menuWindow);
    const HDC copy = CreateCompatibleDC(source);
    const HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ before = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, drawn.width, drawn.height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const uint32_t*>(bits);
    for (size_t pixel = 0; pixel < drawn.pixels.size(); ++pixel) {
        drawn.pixels[pixel] = words[pixel] & 0xFFFFFFu;
    }
    SelectObject(copy, before);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(menuWindow, source);
    for (int item = 0; item < GetMenuItemCount(popup); ++item) {
        RECT rect{};
        // A popup's own window is found when no window is named.
        GetMenuItemRect(nullptr, popup, UINT(item), &rect);
        OffsetRect(&rect, -frame.left, -frame.top);
        drawn.items.push_back(rect);
    }
    return drawn;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* capture = reinterpret_cast<Capture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && capture != nullptr && !capture->taken) {
        capture->drawn = CopyPopup(reinterpret_cast<HWND>(lParam), capture->popup);
        capture->taken = true;
        EndMenu();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Shows the popup below the owner's top left corner and returns it as drawn.
DrawnPopup Drawn(HWND owner, HMENU popup) {
    Capture capture;
    capture.popup = popup;
    SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&capture));
    RECT frame{};
    GetWindowRect(owner, &frame);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, frame.left + 20, frame.top + 40, 0, owner,
                   nullptr);
    SetWindowLongPtrW(owner, GWLP_USERDATA, 0);
    EXPECT_TRUE(capture.taken) << "the menu loop never became idle";
    return capture.drawn;
}

// The widest run of columns without ink between the first and the last inked column of an
// item's row: the space that separates its text from its shortcut.
int32_t WidestInnerGap(const DrawnPopup& drawn, const RECT& item) {
    const uint32_t background = drawn.At(item.left + 1, (item.top + item.bottom) / 2);
    std::vector<bool> inked;
    for (int32_t x = item.left; x < item.right; ++x) {
        bool ink = false;
        for (int32_t y = item.top; y < item.bottom && !ink; ++y) {
            ink = drawn.At(x, y) != background;
        }
        inked.push_back(ink);
    }
    int32_t widest = 0;
    int32_t run = 0;
    bool started = false;
    for (const bool ink : inked) {
        if (ink) {
            widest = started ? std::max(widest, run) : widest;
            started = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return widest;
}

int32_t MenuAverageCharWidth() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, font);
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return text.tmAveCharWidth;
}

std::wstring ItemText(HMENU popup, int item) {
    wchar_t text[256] = {};
    GetMenuStringW(popup, UINT(item), text, 256, MF_BYPOSITION);
    return text;
}

class DesktopMenu : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &OwnerProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = ownerClass;
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        owner_ = CreateWindowW(ownerClass, L"menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640,
                               480, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        menu_ = CreateDesktopMenu(shelf_);
        SetMenu(owner_, menu_);
    }
    void TearDown() override {
        if (owner_ != nullptr) {
            DestroyWindow(owner_); // destroys the menu with it
        }
        UnregisterClassW(ownerClass, GetModuleHandleW(nullptr));
    }

    ModuleShelf shelf_{ModulesFolder(std::nullopt)};
    HWND owner_ = nullptr;
    HMENU menu_ = nullptr;
};

// Wine puts the shortcut column right where the widest item's text ends by its measure, and
// draws a run of full stops wider than it measures them: "Save As..." ran into its shortcut.
// Every item with a shortcut shows at least a character's width between the two.
TEST_F(DesktopMenu, EveryShortcutStandsApartFromItsItemText) {
    const int32_t gap = MenuAverageCharWidth();
    ASSERT_GT(gap, 0);
    // The Filter menu as it reads once a filter has run.
    if (!shelf_.Modules().empty()) {
        const HMENU filter = GetSubMenu(menu_, 4);
        ModifyMenuW(filter, commandRepeatFilter, MF_BYCOMMAND | MF_STRING, commandRepeatFilter,
                    RepeatItemText(&shelf_.Modules()[0].name).c_str());
    }
    int checked = 0;
    for (int index = 0; index < GetMenuItemCount(menu_); ++index) {
        const HMENU popup = GetSubMenu(menu_, index);
        const DrawnPopup drawn = Drawn(owner_, popup);
        ASSERT_EQ(drawn.items.size(), size_t(GetMenuItemCount(popup)));
        for (int item = 0; item < GetMenuItemCount(popup); ++item) {
            const std::wstring text = ItemText(popup, item);
            if (text.find(L'\t') == std::wstring::npos) {
                continue;
            }
            ++checked;
            EXPECT_GE(WidestInnerGap(drawn, drawn.items[size_t(item)]), gap)
                << "\"" << Utf8FromWide(text) << "\" runs into its shortcut";
        }
    }
    EXPECT_GE(checked, 12) << "the menus lost their shortcuts";
}

} // namespace
