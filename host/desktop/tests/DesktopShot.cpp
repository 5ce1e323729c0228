// desktop_shot: shows the desktop program with the filter module's dialog open over an image,
// for the README's screenshot. Writes the main window's screen rectangle ("left top right
// bottom") to the ready file once both are drawn, keeps them open until the file is removed
// (or a minute has passed), then cancels the dialog and closes the program.
//
//   desktop_shot.exe IMAGE READY_FILE
#include <windows.h>

#include <fstream>
#include <string>

#include "host/desktop/DesktopCommands.h"
#include "host/desktop/tests/DesktopDriver.h"
#include "host/program/TextEncoding.h"

namespace {

constexpr DWORD pollMs = 100;
constexpr int pollLimit = 600;

void DrawNow(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

} // namespace

int main() {
    const std::vector<std::string> arguments = ProgramArguments();
    if (arguments.size() != 2) {
        return 2;
    }
    DesktopDriver driver(GuiOptions{arguments[0], std::nullopt, std::nullopt});
    if (driver.Main() == nullptr) {
        return 1;
    }
    driver.Command(commandFirstFilter + 0);
    const HWND dialog = driver.WaitForDialog();
    if (dialog == nullptr) {
        return 1;
    }
    DrawNow(driver.Main());
    DrawNow(dialog);
    RECT frame{};
    GetWindowRect(driver.Main(), &frame);
    const std::filesystem::path ready = PathFromUtf8(arguments[1]);
    {
        std::ofstream out(ready);
        out << frame.left << " " << frame.top << " " << frame.right << " " << frame.bottom << "\n";
    }
    // A tool for people, not a test: it waits for the screenshot to be taken.
    for (int poll = 0; poll < pollLimit && std::filesystem::exists(ready); ++poll) {
        Sleep(pollMs);
    }
    DesktopDriver::Answer(dialog, IDCANCEL);
    driver.Settle();
    return 0;
}
