// krfhost: the reference host program. Loads filter modules, lists them, shows their about box,
// drives one over an image file, replayed or through its dialog, or runs as a desktop program.
#include <cstdio>
#include <iostream>
#include <new>

#include <fcntl.h>
#include <io.h>

#include "host/desktop/DesktopProgram.h"
#include "host/program/AboutCommand.h"
#include "host/program/BatchWorker.h"
#include "host/program/CommandLine.h"
#include "host/program/CrashReport.h"
#include "host/program/Interrupts.h"
#include "host/program/JobError.h"
#include "host/program/ModulesCommand.h"
#include "host/program/SmoothJob.h"
#include "host/program/StatusReport.h"
#include "host/program/TextEncoding.h"

namespace {

ExitStatus RunCommand(const std::vector<std::string>& arguments) {
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.kind) {
    case CommandKind::help:
        std::cout << UsageText();
        break;
    case CommandKind::smooth:
        RunSmoothJob(line.smooth, std::cerr);
        break;
    case CommandKind::batch:
        RunBatchWorker(line.batch, std::cin, &WriteStandardOutput, std::cerr);
        break;
    case CommandKind::modules:
        RunModulesCommand(line.modules, std::cout, std::cerr);
        break;
    case CommandKind::about:
        RunAboutCommand(line.about);
        break;
    case CommandKind::pathOptions:
        std::cout << OptionKindsText();
        break;
    case CommandKind::gui:
        return RunDesktop(line.gui) == 0 ? ExitStatus::success : ExitStatus::failed;
    }
    return ExitStatus::success;
}

} // namespace

int main() {
    InstallCrashReport();
    InstallInterruptHandler();
    // Plain line ends: the program's output is read on Linux as often as on Windows.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    ExitStatus status = ExitStatus::failed;
    try {
        status = RunCommand(ProgramArguments());
    } catch (const UsageError& error) {
        std::cerr << "krfhost: " << error.what() << "\n" << UsageText();
        status = error.Status();
    } catch (const JobError& error) {
        std::cerr << "krfhost: " << error.what() << "\n";
        status = error.Status();
    } catch (const std::bad_alloc&) {
        std::cerr << "krfhost: not enough memory\n";
    } catch (const std::exception& error) {
        std::cerr << "krfhost: " << error.what() << "\n";
    }
    std::cout.flush();
    std::cerr.flush();
    ReportFinalStatus(static_cast<int>(status));
    return static_cast<int>(status);
}
