// The main window's files: opening, saving, and the question before unsaved changes go.
#include <windows.h>

#include <new>

#include "host/desktop/FileDialogs.h"
#include "host/desktop/MainWindowState.h"
#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/ImageFiles.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace main_window {

// The text is UTF-8 and is widened here. The box is modal to the main window, so the caller goes
// on only after the user has closed it.
void ShowMessage(const MainWindowState& state, const std::string& text, UINT icon) {
    MessageBoxW(state.window, WideFromUtf8(text).c_str(), programName, MB_OK | icon);
}

namespace {

// True only when the file is committed and the document marked as saved. False covers a failure,
// already reported here, and the user's refusal of the alpha question, which needs no report.
bool WriteImage(MainWindowState& state, const std::filesystem::path& file) {
    const std::string name = Utf8FromPath(file);
    try {
        // Comes first so that an unwritable format is turned down before the alpha question is
        // asked and before the output file is begun.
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
        // An exception from the encoding or the writing skips both Commit and MarkSaved, so
        // unsaved changes still count as unsaved.
        output.Write(EncodeForFile(image, name));
        output.Commit();
    } catch (const JobError& error) {
        ShowMessage(state, error.what(), MB_ICONERROR);
        return false;
    } catch (const std::bad_alloc&) {
        ShowMessage(state, "There is not enough memory to write " + name + ".", MB_ICONERROR);
        return false;
    }
    state.document.MarkSaved(file);
    state.message = L"Saved " + file.filename().wstring();
    return true;
}

} // namespace

bool SaveAs(MainWindowState& state) {
    const std::filesystem::path suggested = state.document.File().empty()
                                                ? std::filesystem::path(L"Untitled.png")
                                                : state.document.File();
    const std::optional<std::filesystem::path> file = AskImageToSave(state.window, suggested);
    // A cancelled dialog gives no path and returns false without touching the document.
    return file && WriteImage(state, *file);
}

bool Save(MainWindowState& state) {
    const std::filesystem::path& file = state.document.File();
    // With no file yet, or with a name that maps to no output format, there is nothing to write
    // back to, so the user picks a name.
    if (file.empty() || !OutputFormatOf(Utf8FromPath(file))) {
        return SaveAs(state);
    }
    return WriteImage(state, file);
}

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
        // A save that fails or is cancelled gives false here too, which keeps the caller from
        // dropping changes that were never written.
        return Save(state);
    case IDNO:
        return true;
    // Cancel, closing the box, and a box that could not be shown (result 0) all count as a
    // refusal.
    default:
        return false;
    }
}

void OpenFile(MainWindowState& state, const std::filesystem::path& file) {
    std::string failure;
    try {
        // The file is read completely before the document's Open is entered, so a failed read
        // leaves the current image in place.
        state.document.Open(ReadImageFile(Utf8FromPath(file)), file);
    } catch (const JobError& error) {
        failure = error.what();
    } catch (const std::bad_alloc&) {
        failure = "There is not enough memory to open " + Utf8FromPath(file) + ".";
    }
    if (!failure.empty()) {
        ShowMessage(
            state, failure + (state.document.HasImage() ? "\n\nThe current image stays open." : ""),
            MB_ICONERROR);
        return;
    }
    // Offsets left from the previous image would mean nothing in this one, so the view starts at
    // the top left, fitted.
    state.fitToWindow = true;
    state.scrollX = 0;
    state.scrollY = 0;
    state.message = L"Opened " + file.filename().wstring();
}

void Open(MainWindowState& state) {
    if (!ConfirmDiscard(state)) {
        return;
    }
    // Answering No above has dropped nothing yet: cancelling this dialog still keeps the image
    // with its changes.
    if (const auto file = AskImageToOpen(state.window)) {
        OpenFile(state, *file);
    }
}

} // namespace main_window
