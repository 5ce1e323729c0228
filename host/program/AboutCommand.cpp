/*
 * Shows a module's about box with a host window as its owner. Locals go in reverse order, so the
 * window is destroyed before the session and the session before the loaded module.
 */
#include "host/program/AboutCommand.h"

#include "contract/Vocabulary.h"
#include "host/core/HostSession.h"
#include "host/core/PrintableText.h"
#include "host/program/HostWindow.h"
#include "host/program/JobError.h"
#include "host/program/ModuleChoice.h"
#include "host/program/ResultNames.h"

void RunAboutCommand(const AboutOptions& options) {
    const ModuleDescription module = ChooseSmoothingModule(options.module, options.modulesFolder);
    const veltane::host::FilterModule loaded = LoadChosenModule(module);
    veltane::host::HostSession session(loaded);
    const HostWindow window("krfhost: " + veltane::host::PrintableText(module.name));
    // About must find the owner window here, so this comes before the call.
    session.WindowInfo().mainWindow = window.Handle();
    const int16_t result = session.About();
    if (result != noError) {
        throw JobError("the module's about call failed: " + DescribeResult(result));
    }
}
