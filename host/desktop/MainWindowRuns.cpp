// The main window's filter runs: the module's first use or a replay over the image or the
// selection, with the window handled only inside the host's callbacks; and the about boxes.
#include <windows.h>

#include <new>

#include "host/core/PrintableText.h"
#include "host/desktop/FilterRun.h"
#include "host/desktop/MainWindowState.h"
#include "host/desktop/ProgressWindow.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace main_window {

namespace {

// While the module works: messages are handled only here, inside the host's callbacks, with
// the main window disabled and every command refused.
class WindowRunFeedback : public RunFeedback {
public:
    WindowRunFeedback(MainWindowState& state, std::wstring title)
        : state_(state), title_(std::move(title)) {}

    // Drains the whole thread's queue without blocking, then reports whether to stop. Cancelling
    // comes from three places: Escape, a quit, or the progress window.
    bool PumpAndCheckCancel() override {
        ShowProgressWindow();
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit is removed from the queue here, so its code is kept in the state;
                // otherwise the program's own message loop would never learn of it. The run is
                // cancelled so that it ends soon.
                state_.quitCode = int(message.wParam);
                state_.cancelRequested = true;
                continue;
            }
            // Tested before dispatch, so Escape cancels whichever of the thread's windows has the
            // focus.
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
        // The count of finished bands plus one names the band now in work: done 2 of total 8 shows
        // "band 3 of 8".
        state_.message =
            L"Filtering: band " + std::to_wstring(done + 1) + L" of " + std::to_wstring(total);
        UpdateStatus(state_);
    }

private:
    // Called from both callbacks and does its work only while no progress window exists. A run
    // that ends before its first callback, for example in the module's own dialog, therefore never
    // shows one.
    void ShowProgressWindow() {
        if (state_.progress == nullptr) {
            // The module's dialog enables its owner again when it closes.
            EnableWindow(state_.window, FALSE);
            state_.progress = CreateProgressWindow(state_.window, title_);
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        }
    }

    MainWindowState& state_;
    std::wstring title_;
};

} // namespace

// Runs the module over the document's filter area and returns when the run has ended and its
// result is in the document or reported. Without a replay descriptor this is a first use; with
// one, the recorded settings are run again.
void RunModule(MainWindowState& state, size_t module,
               std::optional<veltane::host::Descriptor> replay) {
    if (!state.document.HasImage() || module >= state.shelf->Modules().size()) {
        return;
    }
    const ModuleDescription& description = state.shelf->Modules()[module];
    veltane::host::HostSession* session = nullptr;
    try {
        // The first use of a module loads it here, before any run state is set, so a load failure
        // can return with nothing to undo.
        session = &state.shelf->SessionOf(module);
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
        return;
    }

    FilterRunRequest request;
    request.module = &description;
    // The request points at the document's own image rather than a copy, so the document must not
    // change until RunFilter returns.
    request.image = &state.document.Image();
    request.description = state.document.Description();
    request.area = state.document.FilterArea();
    request.replay = std::move(replay);
    request.ownerWindow = state.window;
    request.memoryLimit = state.options.memoryLimit;

    // Set together with the cleared cancel flag: a cancel left over from the previous run would
    // stop this one at its first callback.
    state.filtering = true;
    state.cancelRequested = false;
    state.message = L"Running " + MenuText(PlainName(description.name)) + L"...";
    UpdateStatus(state);
    EnableWindow(state.window, FALSE);
    WindowRunFeedback feedback(
        state, WideFromUtf8(veltane::host::PrintableText(PlainName(description.name))));
    // Stays empty exactly when one of the two exceptions below was caught; refusal then holds the
    // reason.
    std::optional<FilterRunOutcome> outcome;
    std::string refusal;
    try {
        outcome = RunFilter(*session, request, feedback);
    } catch (const JobError& error) {
        refusal = error.what();
    } catch (const std::bad_alloc&) {
        refusal = "There is not enough memory for the host's copies of the image.";
    }
    // The main window is enabled before the progress window is destroyed. Windows does not
    // activate a disabled window, and with the order reversed the foreground could pass to another
    // program.
    EnableWindow(state.window, TRUE);
    if (state.progress != nullptr) {
        DestroyWindow(state.progress);
        // The next run creates its progress window only if this is null.
        state.progress = nullptr;
    }
    state.filtering = false;
    SetForegroundWindow(state.window);

    if (!outcome) {
        state.message = L"Not filtered";
        ShowMessage(state, refusal, MB_ICONERROR);
    } else if (outcome->result == 0) {
        // The only branch that changes the document. The last filter is also recorded only here,
        // so a cancelled or failed run leaves the earlier one to be repeated.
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
        // A successful run overwrites state.lastFilter, so the repeat works from its own copy.
        const LastFilter last = *state.lastFilter;
        RunModule(state, last.module, last.recorded);
    }
}

void ShowHostAbout(MainWindowState& state) {
    std::string text =
        "krfhost, the reference host of the Veltane filter module.\n\n"
        "Opens PNG, BMP, TGA, JPEG, PBM, PGM, PPM and PAM images, runs the filter modules "
        "found beside it over the image or the selection, and saves PNG, BMP, "
        "TGA and JPEG.\n\nFilter modules from " +
        Utf8FromPath(state.options.modulesFolder) + ": " +
        std::to_string(state.shelf->Modules().size()) + " found.";
    // A failed scan leaves the shelf empty, so the count above then reads 0 and this line gives
    // the reason.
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
    // Keeps a stale module number away from SessionOf, whose out-of-range exception the handler
    // below would not catch.
    if (module >= state.shelf->Modules().size()) {
        return;
    }
    try {
        // May be the module's first use and load it; later runs then share the same session.
        ShowModuleAbout(state.shelf->SessionOf(module), state.window);
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
    }
}

} // namespace main_window
