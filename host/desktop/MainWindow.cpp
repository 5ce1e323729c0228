#include "host/desktop/MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <memory>
#include <string>
#include <vector>

#include "host/desktop/DesktopCommands.h"
#include "host/desktop/FileDialogs.h"
#include "host/desktop/FilterRun.h"
#include "host/desktop/ModuleShelf.h"
#include "host/desktop/ProgressWindow.h"
#include "host/desktop/ViewComposition.h"
#include "host/desktop/WindowState.h"
#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/ImageFiles.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

const wchar_t mainWindowClass[] = L"KrfhostDesktop";

namespace {

constexpr wchar_t programName[] = L"krfhost";
constexpr int32_t scrollLine = 32;
// Posted to itself once the window shows, to open the image named on the command line.
constexpr UINT openInitialMessage = WM_APP + 2;
// Timer messages come after every posted and input message, so a settle answered from the
// timer comes after the input sent before it too.
constexpr UINT_PTR settleTimer = 1;
constexpr UINT settleDelay = USER_TIMER_MINIMUM;

struct LastFilter {
    size_t module = 0;
    veltane::host::Descriptor recorded; // what its run's finish step wrote
};

struct MainWindowState {
    HWND window = nullptr;
    HWND statusBar = nullptr;
    HWND horizontalBar = nullptr; // scroll bars of the image area, above the status bar
    HWND verticalBar = nullptr;
    HMENU menu = nullptr;
    MainWindowOptions options;
    std::unique_ptr<ModuleShelf> shelf;
    DesktopDocument document;

    bool fitToWindow = true;
    Zoom zoom = actualSize;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    std::vector<uint32_t> canvas;

    bool dragging = false;
    int32_t anchorColumn = 0;
    int32_t anchorRow = 0;
    std::optional<AreaRect> dragRect;

    std::optional<LastFilter> lastFilter;
    // A command is in progress (its modal loops dispatch messages to this window too): no other
    // command starts, and settle requests wait for it.
    bool busy = false;
    bool filtering = false;
    HWND progress = nullptr;
    bool cancelRequested = false;
    std::optional<int> quitCode; // a quit that arrived during a run, posted again after it
    std::vector<HANDLE> pendingSettles;
    std::wstring message = L"Ready";
};

MainWindowState* StateOf(HWND window) {
    return WindowStateOf<MainWindowState>(window);
}

void ShowMessage(const MainWindowState& state, const std::string& text, UINT icon) {
    MessageBoxW(state.window, WideFromUtf8(text).c_str(), programName, MB_OK | icon);
}

// The part of the client area that shows the image: above the status bar, left of and above
// the scroll bars.
RECT ImageArea(const MainWindowState& state) {
    RECT client{};
    GetClientRect(state.window, &client);
    RECT bar{};
    if (state.statusBar != nullptr && GetWindowRect(state.statusBar, &bar)) {
        client.bottom -= bar.bottom - bar.top;
    }
    client.bottom = std::max<LONG>(client.top, client.bottom - GetSystemMetrics(SM_CYHSCROLL));
    client.right = std::max<LONG>(client.left, client.right - GetSystemMetrics(SM_CXVSCROLL));
    return client;
}

ViewSize AreaSize(const MainWindowState& state) {
    const RECT area = ImageArea(state);
    return ViewSize{area.right - area.left, area.bottom - area.top};
}

ViewSize ImageSize(const MainWindowState& state) {
    return ViewSize{state.document.Image().width, state.document.Image().height};
}

Zoom CurrentZoom(const MainWindowState& state) {
    return state.fitToWindow ? FitZoom(ImageSize(state), AreaSize(state)) : state.zoom;
}

ViewMapping CurrentMapping(const MainWindowState& state) {
    return MapView(ImageSize(state), AreaSize(state), CurrentZoom(state), state.scrollX,
                   state.scrollY);
}

std::wstring ModeText(const ImageDescription& image) {
    std::wstring text = image.imageMode == imageModeGrey ? L"Grey" : L"RGB";
    return image.hasTransparency ? text + L" with alpha" : text;
}

void UpdateStatus(MainWindowState& state) {
    if (state.statusBar == nullptr) {
        return;
    }
    std::wstring size;
    std::wstring zoom;
    std::wstring selection;
    if (state.document.HasImage()) {
        const veltane::host::Image8& image = state.document.Image();
        size = std::to_wstring(image.width) + L" x " + std::to_wstring(image.height) + L", " +
               ModeText(state.document.Description());
        const int32_t permille = ZoomPermille(CurrentZoom(state));
        zoom = std::to_wstring(permille / 10) +
               (permille % 10 != 0 ? L"." + std::to_wstring(permille % 10) : L"") + L"%";
        if (const auto& rect = state.document.Selection()) {
            selection = L"Selection " + std::to_wstring(rect->right - rect->left) + L" x " +
                        std::to_wstring(rect->bottom - rect->top) + L" at " +
                        std::to_wstring(rect->left) + L"," + std::to_wstring(rect->top);
        }
    }
    const std::wstring* const texts[] = {&size, &zoom, &selection, &state.message};
    for (int part = 0; part < 4; ++part) {
        SendMessageW(state.statusBar, SB_SETTEXTW, WPARAM(part),
                     reinterpret_cast<LPARAM>(texts[part]->c_str()));
    }
}

void UpdateScrollBars(MainWindowState& state) {
    const ViewMapping mapping = CurrentMapping(state);
    const ViewSize area = AreaSize(state);
    state.scrollX = std::clamp(state.scrollX, 0, mapping.scrollMax.width);
    state.scrollY = std::clamp(state.scrollY, 0, mapping.scrollMax.height);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = std::max(mapping.shown.width - 1, 0);
    info.nPage = UINT(std::max(area.width, 0));
    info.nPos = state.scrollX;
    SetScrollInfo(state.horizontalBar, SB_CTL, &info, TRUE);
    info.nMax = std::max(mapping.shown.height - 1, 0);
    info.nPage = UINT(std::max(area.height, 0));
    info.nPos = state.scrollY;
    SetScrollInfo(state.verticalBar, SB_CTL, &info, TRUE);
}

void Refresh(MainWindowState& state) {
    SetWindowTextW(state.window, DocumentTitle(state.document).c_str());
    UpdateScrollBars(state);
    UpdateStatus(state);
    InvalidateRect(state.window, nullptr, FALSE);
}

void SetZoom(MainWindowState& state, bool fit, Zoom zoom) {
    const ViewMapping before = CurrentMapping(state);
    const ViewSize area = AreaSize(state);
    const double centreX = ImagePositionAt(before.originX, before.zoom, area.width / 2);
    const double centreY = ImagePositionAt(before.originY, before.zoom, area.height / 2);
    state.fitToWindow = fit;
    state.zoom = zoom;
    const Zoom after = CurrentZoom(state);
    state.scrollX = ScrollKeeping(centreX, after, area.width / 2);
    state.scrollY = ScrollKeeping(centreY, after, area.height / 2);
    Refresh(state);
}

// ---- Files

bool WriteImage(MainWindowState& state, const std::filesystem::path& file) {
    const std::string name = Utf8FromPath(file);
    try {
        RequireWritableFormat(name);
        const veltane::host::Image8& image = state.document.Image();
        if (state.document.Description().hasTransparency &&
            OutputFormatOf(name) == ImageFormat::jpeg) {
            const std::wstring question = L"JPEG keeps no transparency: " +
                                          file.filename().wstring() +
                                          L" will be written without the image's alpha.";
            if (MessageBoxW(state.window, question.c_str(), programName,
                            MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
                return false;
            }
        }
        PendingFile output(file, name);
        output.Write(EncodeForFile(image, name));
        output.Commit();
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
        return false;
    }
    state.document.MarkSaved(file);
    state.message = L"Saved " + file.filename().wstring();
    return true;
}

bool SaveAs(MainWindowState& state) {
    const std::filesystem::path suggested = state.document.File().empty()
                                                ? std::filesystem::path(L"Untitled.png")
                                                : state.document.File();
    const std::optional<std::filesystem::path> file = AskImageToSave(state.window, suggested);
    return file && WriteImage(state, *file);
}

bool Save(MainWindowState& state) {
    const std::filesystem::path& file = state.document.File();
    if (file.empty() || !OutputFormatOf(Utf8FromPath(file))) {
        return SaveAs(state);
    }
    return WriteImage(state, file);
}

// True when nothing unsaved is lost: no changes, the user saved them, or chose to drop them.
bool ConfirmDiscard(MainWindowState& state) {
    if (!state.document.IsModified()) {
        return true;
    }
    const std::wstring name = state.document.File().empty()
                                  ? std::wstring(L"the image")
                                  : state.document.File().filename().wstring();
    const std::wstring question = L"Save the changes to " + name + L"?";
    switch (
        MessageBoxW(state.window, question.c_str(), programName, MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES:
        return Save(state);
    case IDNO:
        return true;
    default:
        return false;
    }
}

void OpenFile(MainWindowState& state, const std::filesystem::path& file) {
    try {
        state.document.Open(ReadImageFile(Utf8FromPath(file)), file);
    } catch (const JobError& error) {
        ShowMessage(state,
                    std::string(error.what()) +
                        (state.document.HasImage() ? "\n\nThe current image stays open." : ""),
                    MB_ICONERROR);
        return;
    }
    state.fitToWindow = true;
    state.scrollX = 0;
    state.scrollY = 0;
    state.message = L"Opened " + file.filename().wstring();
}

void Open(MainWindowState& state) {
    if (!ConfirmDiscard(state)) {
        return;
    }
    if (const auto file = AskImageToOpen(state.window)) {
        OpenFile(state, *file);
    }
}

// ---- Filter runs

// While the module works: messages are handled only here, inside the host's callbacks, with
// the main window disabled and every command refused.
class WindowRunFeedback : public RunFeedback {
public:
    WindowRunFeedback(MainWindowState& state, std::wstring title)
        : state_(state), title_(std::move(title)) {}

    bool PumpAndCheckCancel() override {
        ShowProgressWindow();
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                state_.quitCode = int(message.wParam);
                state_.cancelRequested = true;
                continue;
            }
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
                state_.cancelRequested = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return state_.cancelRequested || ProgressCancelRequested(state_.progress);
    }

    void Progress(int32_t done, int32_t total) override {
        ShowProgressWindow();
        ShowProgress(state_.progress, done, total);
        state_.message =
            L"Filtering: band " + std::to_wstring(done + 1) + L" of " + std::to_wstring(total);
        UpdateStatus(state_);
    }

private:
    void ShowProgressWindow() {
        if (state_.progress == nullptr) {
            state_.progress = CreateProgressWindow(state_.window, title_);
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        }
    }

    MainWindowState& state_;
    std::wstring title_;
};

// Answers the settle requests once the messages queued now are handled.
void SettlePending(MainWindowState& state) {
    if (!state.pendingSettles.empty()) {
        SetTimer(state.window, settleTimer, settleDelay, nullptr);
    }
}

LRESULT OnTimer(MainWindowState& state, UINT_PTR timer) {
    if (timer != settleTimer) {
        return 0;
    }
    KillTimer(state.window, settleTimer);
    if (state.busy) {
        return 0; // the command's end arms the timer again
    }
    for (const HANDLE event : state.pendingSettles) {
        SetEvent(event);
    }
    state.pendingSettles.clear();
    return 0;
}

void RunModule(MainWindowState& state, size_t module,
               std::optional<veltane::host::Descriptor> replay) {
    if (!state.document.HasImage() || module >= state.shelf->Modules().size()) {
        return;
    }
    const ModuleDescription& description = state.shelf->Modules()[module];
    veltane::host::HostSession* session = nullptr;
    try {
        session = &state.shelf->SessionOf(module);
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
        return;
    }

    FilterRunRequest request;
    request.module = &description;
    request.image = &state.document.Image();
    request.description = state.document.Description();
    request.area = state.document.FilterArea();
    request.replay = std::move(replay);
    request.ownerWindow = state.window;
    request.memoryLimit = state.options.memoryLimit;

    state.filtering = true;
    state.cancelRequested = false;
    state.message = L"Running " + MenuText(PlainName(description.name)) + L"...";
    UpdateStatus(state);
    EnableWindow(state.window, FALSE);
    WindowRunFeedback feedback(state, WideFromUtf8(PlainName(description.name)));
    std::optional<FilterRunOutcome> outcome;
    std::string refusal;
    try {
        outcome = RunFilter(*session, request, feedback);
    } catch (const JobError& error) {
        refusal = error.what();
    }
    EnableWindow(state.window, TRUE);
    if (state.progress != nullptr) {
        DestroyWindow(state.progress);
        state.progress = nullptr;
    }
    state.filtering = false;
    SetForegroundWindow(state.window);

    if (!outcome) {
        state.message = L"Not filtered";
        ShowMessage(state, refusal, MB_ICONERROR);
    } else if (outcome->result == 0) {
        state.document.Replace(std::move(*outcome->image));
        state.lastFilter =
            LastFilter{module, outcome->recorded.value_or(veltane::host::Descriptor{})};
        state.message = MenuText(PlainName(description.name)) + L" done";
    } else if (outcome->result == userCancelledResult) {
        state.message = L"Cancelled: the image is unchanged";
    } else {
        state.message = L"Failed: the image is unchanged";
        ShowMessage(state, RunFailureText(description, *outcome) + "\n\nThe image is unchanged.",
                    MB_ICONERROR);
    }
}

void RepeatLastFilter(MainWindowState& state) {
    if (state.lastFilter) {
        const LastFilter last = *state.lastFilter;
        RunModule(state, last.module, last.recorded);
    }
}

void ShowHostAbout(MainWindowState& state) {
    std::string text = "krfhost, the reference host of the Veltane filter module.\n\n"
                       "Opens PNG, BMP, TGA, JPEG, PPM and PGM images, runs the filter modules "
                       "found beside it over the image or the selection, and saves PNG, BMP, "
                       "TGA and JPEG.\n\nFilter modules from " +
                       Utf8FromPath(state.options.modulesFolder) + ": " +
                       std::to_string(state.shelf->Modules().size()) + " found.";
    if (!state.shelf->ScanError().empty()) {
        text += "\n" + state.shelf->ScanError();
    }
    for (const std::string& refusal : state.shelf->Refusals()) {
        text += "\nRefused " + refusal;
    }
    MessageBoxW(state.window, WideFromUtf8(text).c_str(), L"About krfhost",
                MB_OK | MB_ICONINFORMATION);
}

void ShowAboutOf(MainWindowState& state, size_t module) {
    if (module >= state.shelf->Modules().size()) {
        return;
    }
    try {
        ShowModuleAbout(state.shelf->SessionOf(module), state.window);
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
    }
}

// ---- Commands

void RunCommand(MainWindowState& state, UINT command) {
    const bool hasImage = state.document.HasImage();
    switch (command) {
    case commandOpen:
        Open(state);
        break;
    case commandSave:
        if (hasImage) {
            Save(state);
        }
        break;
    case commandSaveAs:
        if (hasImage) {
            SaveAs(state);
        }
        break;
    case commandExit:
        PostMessageW(state.window, WM_CLOSE, 0, 0);
        break;
    case commandUndo:
        state.document.Undo();
        break;
    case commandRedo:
        state.document.Redo();
        break;
    case commandZoomIn:
        SetZoom(state, false, ZoomInFrom(CurrentZoom(state)));
        break;
    case commandZoomOut:
        SetZoom(state, false, ZoomOutFrom(CurrentZoom(state)));
        break;
    case commandFitInWindow:
        SetZoom(state, true, state.zoom);
        break;
    case commandActualSize:
        SetZoom(state, false, actualSize);
        break;
    case commandSelectAll:
        state.document.SelectAll();
        break;
    case commandDeselect:
        state.document.Deselect();
        break;
    case commandRepeatFilter:
        RepeatLastFilter(state);
        break;
    case commandAboutHost:
        ShowHostAbout(state);
        break;
    default:
        if (command >= commandFirstFilter &&
            command < commandFirstFilter + commandsPerModuleRange) {
            RunModule(state, command - commandFirstFilter, std::nullopt);
        } else if (command >= commandFirstModuleAbout &&
                   command < commandFirstModuleAbout + commandsPerModuleRange) {
            ShowAboutOf(state, command - commandFirstModuleAbout);
        }
        break;
    }
}

LRESULT OnCommand(MainWindowState& state, UINT command) {
    if (state.busy) {
        return 0;
    }
    state.busy = true;
    RunCommand(state, command);
    state.busy = false;
    Refresh(state);
    SettlePending(state);
    if (state.quitCode) {
        PostQuitMessage(*state.quitCode);
    }
    return 0;
}

void EnableItem(HMENU menu, UINT command, bool enabled) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

LRESULT OnInitMenuPopup(MainWindowState& state, HMENU menu) {
    const bool idle = !state.busy;
    const bool hasImage = state.document.HasImage() && idle;
    EnableItem(menu, commandOpen, idle);
    EnableItem(menu, commandSave, hasImage);
    EnableItem(menu, commandSaveAs, hasImage);
    EnableItem(menu, commandUndo, idle && state.document.CanUndo());
    EnableItem(menu, commandRedo, idle && state.document.CanRedo());
    EnableItem(menu, commandZoomIn, hasImage && CanZoomIn(CurrentZoom(state)));
    EnableItem(menu, commandZoomOut, hasImage && CanZoomOut(CurrentZoom(state)));
    EnableItem(menu, commandFitInWindow, hasImage);
    EnableItem(menu, commandActualSize, hasImage);
    EnableItem(menu, commandSelectAll, hasImage);
    EnableItem(menu, commandDeselect, hasImage && state.document.Selection().has_value());
    const std::string* lastName =
        state.lastFilter ? &state.shelf->Modules()[state.lastFilter->module].name : nullptr;
    ModifyMenuW(menu, commandRepeatFilter, MF_BYCOMMAND | MF_STRING, commandRepeatFilter,
                RepeatItemText(lastName).c_str());
    EnableItem(menu, commandRepeatFilter, hasImage && state.lastFilter.has_value());
    const auto& modules = state.shelf->Modules();
    for (size_t module = 0; module < modules.size(); ++module) {
        EnableItem(menu, UINT(commandFirstFilter + module),
                   hasImage &&
                       modules[module].modes.Accepts(state.document.Description().imageMode));
        EnableItem(menu, UINT(commandFirstModuleAbout + module), idle);
    }
    return 0;
}

// ---- Painting

void PaintImage(MainWindowState& state, HDC dc) {
    const RECT area = ImageArea(state);
    const RECT corner{area.right, area.bottom, area.right + GetSystemMetrics(SM_CXVSCROLL),
                      area.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    const ViewSize size{area.right - area.left, area.bottom - area.top};
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    if (!state.document.HasImage()) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_APPWORKSPACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOW));
        RECT text = area;
        DrawTextW(dc, L"Open an image with File > Open (Ctrl+O)", -1, &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    const ViewMapping mapping = CurrentMapping(state);
    const uint32_t background = (uint32_t(GetRValue(workspace)) << 16) |
                                (uint32_t(GetGValue(workspace)) << 8) | GetBValue(workspace);
    ComposeView(state.document.Image(), state.document.Description(), mapping, size, background,
                state.canvas);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.left, area.top, DWORD(size.width), DWORD(size.height), 0, 0, 0,
                      UINT(size.height), state.canvas.data(), &info, DIB_RGB_COLORS);

    const std::optional<AreaRect> shown =
        state.dragging ? state.dragRect : state.document.Selection();
    if (shown) {
        RECT outline{WindowXOf(mapping, shown->left), WindowYOf(mapping, shown->top),
                     WindowXOf(mapping, shown->right), WindowYOf(mapping, shown->bottom)};
        DrawFocusRect(dc, &outline);
    }
}

LRESULT OnPaint(MainWindowState& state) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(state.window, &paint);
    PaintImage(state, dc);
    EndPaint(state.window, &paint);
    return 0;
}

// ---- Mouse selection

AreaRect DragRectangle(const MainWindowState& state, int32_t column, int32_t row) {
    const veltane::host::Image8& image = state.document.Image();
    column = std::clamp(column, 0, image.width - 1);
    row = std::clamp(row, 0, image.height - 1);
    return AreaRect{std::min(row, state.anchorRow), std::min(column, state.anchorColumn),
                    std::max(row, state.anchorRow) + 1, std::max(column, state.anchorColumn) + 1};
}

LRESULT OnLeftButtonDown(MainWindowState& state, int32_t x, int32_t y) {
    if (state.busy || !state.document.HasImage()) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    const int32_t column = ImageColumnAt(mapping, x);
    const int32_t row = ImageRowAt(mapping, y);
    const veltane::host::Image8& image = state.document.Image();
    if (column < 0 || row < 0 || column >= image.width || row >= image.height) {
        return 0;
    }
    state.dragging = true;
    state.anchorColumn = column;
    state.anchorRow = row;
    state.dragRect.reset();
    SetCapture(state.window);
    return 0;
}

LRESULT OnMouseMove(MainWindowState& state, int32_t x, int32_t y) {
    if (!state.dragging) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    state.dragRect = DragRectangle(state, ImageColumnAt(mapping, x), ImageRowAt(mapping, y));
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

LRESULT OnLeftButtonUp(MainWindowState& state, int32_t x, int32_t y) {
    if (!state.dragging) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    const AreaRect rect = DragRectangle(state, ImageColumnAt(mapping, x), ImageRowAt(mapping, y));
    state.dragging = false;
    state.dragRect.reset();
    ReleaseCapture();
    // A click without a drag deselects.
    if (rect.bottom - rect.top == 1 && rect.right - rect.left == 1) {
        state.document.Deselect();
    } else {
        state.document.Select(rect);
    }
    Refresh(state);
    return 0;
}

// ---- Scrolling

int32_t ScrollPosition(int32_t current, int32_t page, WORD request, HWND bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(bar, SB_CTL, &info);
    switch (request) {
    case SB_LINEUP:
        return current - scrollLine;
    case SB_LINEDOWN:
        return current + scrollLine;
    case SB_PAGEUP:
        return current - page;
    case SB_PAGEDOWN:
        return current + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return info.nTrackPos;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return INT32_MAX / 2;
    default:
        return current;
    }
}

LRESULT OnScroll(MainWindowState& state, HWND bar, WORD request) {
    const ViewSize area = AreaSize(state);
    if (bar == state.horizontalBar) {
        state.scrollX = ScrollPosition(state.scrollX, area.width, request, bar);
    } else if (bar == state.verticalBar) {
        state.scrollY = ScrollPosition(state.scrollY, area.height, request, bar);
    }
    UpdateScrollBars(state);
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

LRESULT OnMouseWheel(MainWindowState& state, int16_t delta, WORD keys) {
    const int32_t steps = delta / WHEEL_DELTA;
    if ((keys & MK_CONTROL) != 0 && !state.busy && state.document.HasImage()) {
        for (int32_t step = 0; step < std::abs(steps); ++step) {
            const Zoom zoom = CurrentZoom(state);
            SetZoom(state, false, steps > 0 ? ZoomInFrom(zoom) : ZoomOutFrom(zoom));
        }
        return 0;
    }
    state.scrollY -= steps * 3 * scrollLine;
    UpdateScrollBars(state);
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

// ---- Window life

LRESULT OnCreate(MainWindowState& state, const CREATESTRUCTW& create) {
    state.options = *static_cast<const MainWindowOptions*>(create.lpCreateParams);
    state.shelf = std::make_unique<ModuleShelf>(state.options.modulesFolder);
    state.menu = CreateDesktopMenu(*state.shelf);
    SetMenu(state.window, state.menu);
    state.statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                      0, state.window, nullptr, create.hInstance, nullptr);
    state.horizontalBar =
        CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0,
                        state.window, nullptr, create.hInstance, nullptr);
    state.verticalBar =
        CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0,
                        state.window, nullptr, create.hInstance, nullptr);
    if (state.options.image) {
        PostMessageW(state.window, openInitialMessage, 0, 0);
    }
    return 0;
}

LRESULT OnSize(MainWindowState& state, int32_t width) {
    if (state.statusBar != nullptr) {
        SendMessageW(state.statusBar, WM_SIZE, 0, 0);
        const int parts[] = {std::max(width / 4, 170), std::max(width / 4, 170) + 70,
                             std::max(width / 4, 170) + 70 + std::max(width / 4, 190), -1};
        SendMessageW(state.statusBar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
    }
    const RECT area = ImageArea(state);
    MoveWindow(state.horizontalBar, area.left, area.bottom, area.right - area.left,
               GetSystemMetrics(SM_CYHSCROLL), TRUE);
    MoveWindow(state.verticalBar, area.right, area.top, GetSystemMetrics(SM_CXVSCROLL),
               area.bottom - area.top, TRUE);
    Refresh(state);
    return 0;
}

LRESULT OnSetCursor(MainWindowState& state, WPARAM wParam, LPARAM lParam) {
    if (state.filtering) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    if (LOWORD(lParam) == HTCLIENT && state.document.HasImage()) {
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        return TRUE;
    }
    return DefWindowProcW(state.window, WM_SETCURSOR, wParam, lParam);
}

LRESULT OnClose(MainWindowState& state) {
    if (state.filtering) {
        state.cancelRequested = true;
        return 0;
    }
    if (state.busy) {
        return 0;
    }
    state.busy = true;
    const bool close = ConfirmDiscard(state);
    state.busy = false;
    SettlePending(state);
    if (close) {
        DestroyWindow(state.window);
    } else {
        Refresh(state);
    }
    return 0;
}

LRESULT OnSettle(MainWindowState& state, HANDLE event) {
    state.pendingSettles.push_back(event);
    SettlePending(state);
    return 0;
}

LRESULT OnOpenInitial(MainWindowState& state) {
    if (state.busy || !state.options.image) {
        return 0;
    }
    state.busy = true;
    OpenFile(state, *state.options.image);
    state.busy = false;
    Refresh(state);
    SettlePending(state);
    return 0;
}

LRESULT OnCaptureChanged(MainWindowState& state) {
    state.dragging = false;
    state.dragRect.reset();
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

// Nothing is left to wait for once the window goes.
LRESULT OnDestroy(MainWindowState& state) {
    for (const HANDLE event : state.pendingSettles) {
        SetEvent(event);
    }
    state.pendingSettles.clear();
    PostQuitMessage(0);
    return 0;
}

LRESULT DispatchMainMessage(MainWindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(state, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_SIZE:
        return OnSize(state, LOWORD(lParam));
    case WM_PAINT:
        return OnPaint(state);
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        return OnCommand(state, LOWORD(wParam));
    case WM_INITMENUPOPUP:
        return OnInitMenuPopup(state, reinterpret_cast<HMENU>(wParam));
    case WM_LBUTTONDOWN:
        return OnLeftButtonDown(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_MOUSEMOVE:
        return OnMouseMove(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_LBUTTONUP:
        return OnLeftButtonUp(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_CAPTURECHANGED:
        return OnCaptureChanged(state);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return OnScroll(state, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
    case WM_MOUSEWHEEL:
        return OnMouseWheel(state, int16_t(HIWORD(wParam)), LOWORD(wParam));
    case WM_SETCURSOR:
        return OnSetCursor(state, wParam, lParam);
    case WM_CLOSE:
        return OnClose(state);
    case WM_TIMER:
        return OnTimer(state, wParam);
    case settleMessage:
        return OnSettle(state, reinterpret_cast<HANDLE>(wParam));
    case openInitialMessage:
        return OnOpenInitial(state);
    case WM_DESTROY:
        return OnDestroy(state);
    default:
        return DefWindowProcW(state.window, message, wParam, lParam);
    }
}

} // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &StatefulWindowProc<MainWindowState, &DispatchMainMessage>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = mainWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

void UnregisterMainWindowClass(HINSTANCE instance) {
    UnregisterClassW(mainWindowClass, instance);
}

HWND CreateMainWindow(HINSTANCE instance, const MainWindowOptions& options) {
    const HWND window = CreateWindowExW(
        0, mainWindowClass, programName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 960, 720,
        nullptr, nullptr, instance, const_cast<MainWindowOptions*>(&options));
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

const DesktopDocument& DocumentOfWindow(HWND window) {
    return StateOf(window)->document;
}

ViewMapping ViewMappingOfWindow(HWND window) {
    return CurrentMapping(*StateOf(window));
}
