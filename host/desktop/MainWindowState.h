// The main window's state and the parts of its work, one file each: the view (geometry,
// painting, scrolling, the mouse selection), the files, and the filter runs.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/HostDescriptorModel.h"
#include "host/desktop/DesktopDocument.h"
#include "host/desktop/MainWindow.h"
#include "host/desktop/ModuleShelf.h"
#include "host/desktop/ViewGeometry.h"

namespace main_window {

constexpr wchar_t programName[] = L"krfhost";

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
    ViewBars bars; // the scroll bars that show, from LayOutScrollBars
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

void ShowMessage(const MainWindowState& state, const std::string& text, UINT icon);

// The view: MainWindowView.cpp.
RECT ImageArea(const MainWindowState& state);
ViewSize AreaSize(const MainWindowState& state);
Zoom CurrentZoom(const MainWindowState& state);
ViewMapping CurrentMapping(const MainWindowState& state);
void UpdateStatus(MainWindowState& state);
// Shows the scroll bars that the image at the zoom needs beside the view, hides the others.
void LayOutScrollBars(MainWindowState& state);
void UpdateScrollBars(MainWindowState& state);
// Title, scroll bars, status bar, and a repaint.
void Refresh(MainWindowState& state);
// Zooms about the centre of the view.
void SetZoom(MainWindowState& state, bool fit, Zoom zoom);
LRESULT OnPaint(MainWindowState& state);
LRESULT OnLeftButtonDown(MainWindowState& state, int32_t x, int32_t y);
LRESULT OnMouseMove(MainWindowState& state, int32_t x, int32_t y);
LRESULT OnLeftButtonUp(MainWindowState& state, int32_t x, int32_t y);
LRESULT OnCaptureChanged(MainWindowState& state);
LRESULT OnScroll(MainWindowState& state, HWND bar, WORD request);
LRESULT OnMouseWheel(MainWindowState& state, int16_t delta, WORD keys);

// The files: MainWindowFiles.cpp.
bool Save(MainWindowState& state);
bool SaveAs(MainWindowState& state);
// True when nothing unsaved is lost: no changes, the user saved them, or chose to drop them.
bool ConfirmDiscard(MainWindowState& state);
void OpenFile(MainWindowState& state, const std::filesystem::path& file);
void Open(MainWindowState& state);

// The filter runs and about boxes: MainWindowRuns.cpp.
void RunModule(MainWindowState& state, size_t module,
               std::optional<veltane::host::Descriptor> replay);
void RepeatLastFilter(MainWindowState& state);
void ShowHostAbout(MainWindowState& state);
void ShowAboutOf(MainWindowState& state, size_t module);

} // namespace main_window
