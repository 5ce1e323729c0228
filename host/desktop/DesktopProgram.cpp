/*
 * Sets up the window classes, creates the main window from the command line's options and then
 * pumps messages for the whole thread until a quit message arrives. The classes are held by a
 * scoped object, so they are released on a normal end and on a throw alike.
 */
#include "host/desktop/DesktopProgram.h"

#include <windows.h>

#include <commctrl.h>

#include "host/desktop/DesktopCommands.h"
#include "host/desktop/MainWindow.h"
#include "host/desktop/ProgressWindow.h"
#include "host/program/JobError.h"
#include "host/program/MemoryLimit.h"
#include "host/program/ModuleChoice.h"
#include "host/program/TextEncoding.h"

namespace {

// Registers the desktop's window classes for the life of the scope.
class WindowClasses {
public:
    // Each result is kept separately, so if just one class registers, the destructor takes back
    // that one alone.
    explicit WindowClasses(HINSTANCE instance) : instance_(instance) {
        mainRegistered_ = RegisterMainWindowClass(instance);
        progressRegistered_ = RegisterProgressWindowClass(instance);
    }
    ~WindowClasses() {
        if (progressRegistered_) {
            UnregisterProgressWindowClass(instance_);
        }
        if (mainRegistered_) {
            UnregisterMainWindowClass(instance_);
        }
    }
    WindowClasses(const WindowClasses&) = delete;
    WindowClasses& operator=(const WindowClasses&) = delete;

    bool Registered() const { return mainRegistered_ && progressRegistered_; }

private:
    HINSTANCE instance_;
    bool mainRegistered_ = false;
    bool progressRegistered_ = false;
};

} // namespace

int RunDesktop(const GuiOptions& options) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Declared before the window is made, so it is destroyed after the message loop has ended.
    const WindowClasses classes(instance);
    if (!classes.Registered()) {
        throw JobError("cannot register the desktop's window classes");
    }
    MainWindowOptions windowOptions;
    windowOptions.modulesFolder = ModulesFolder(options.modulesFolder);
    if (options.image) {
        windowOptions.image = PathFromUtf8(*options.image);
    }
    windowOptions.memoryLimit = options.memory.value_or(MachineMemoryLimit());
    // The options are copied while the window is being created, so a local is enough here.
    const HWND window = CreateMainWindow(instance, windowOptions);
    if (window == nullptr) {
        throw JobError("cannot create the main window: the window system refused it");
    }
    const HACCEL accelerators = CreateDesktopAccelerators();
    MSG message{};
    int status = 0;
    for (;;) {
        // GetMessageW has three outcomes: 0 for the quit message, -1 for an error and anything
        // else for a message. A plain truth test would take -1 for a message.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = int(message.wParam);
            break;
        }
        if (got == -1) {
            status = 1;
            break;
        }
        // The window can be gone while messages are still queued, so it is checked before
        // shortcuts are translated for it.
        if (IsWindow(window) && TranslateAcceleratorW(window, accelerators, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyAcceleratorTable(accelerators);
    return status;
}
