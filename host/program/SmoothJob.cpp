#include "host/program/SmoothJob.h"

#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/core/PrintableText.h"
#include "host/program/ActionFile.h"
#include "host/program/DisplayDump.h"
#include "host/program/FileAccess.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/HostWindow.h"
#include "host/program/ImageCodec.h"
#include "host/program/ImageFiles.h"
#include "host/program/ImageRun.h"
#include "host/program/JobError.h"
#include "host/program/ModuleChoice.h"
#include "host/program/PathChecks.h"
#include "host/program/ProgressBar.h"
#include "host/program/RunTimes.h"
#include "host/program/TextEncoding.h"

using veltane::host::Descriptor;
using veltane::host::HostSession;
using veltane::host::Image8;
using veltane::host::PrintableText;
using veltane::host::ScopedObserver;

namespace {

// Every display call of the session into the dump, while the module's pixel map is valid.
class DisplayDumpFeed final : public veltane::host::SessionObserver {
public:
    explicit DisplayDumpFeed(DisplayDump& dump) : dump_(dump) {}
    int16_t Displayed(const veltane::host::DisplayCall& call) override {
        if (call.pixelMap != nullptr && call.sourceRect != nullptr) {
            dump_.Record(veltane::host::CaptureDisplay(
                *call.pixelMap, *static_cast<const DisplayBounds*>(call.sourceRect), call.destRow,
                call.destColumn));
        }
        return 0;
    }

private:
    DisplayDump& dump_;
};

// The action Finish recorded, as the file's text. Finish replaces the descriptor handed in with
// the one the module wrote; a module that wrote none recorded nothing.
std::string RecordedActionText(HostSession& session, HostDescriptor handedIn,
                               const ModuleDescription& module, const std::string& fileName) {
    const Descriptor* const written =
        session.DescriptorParams().descriptor != handedIn ? session.CurrentDescriptor() : nullptr;
    if (written == nullptr) {
        throw JobError(PrintableText(module.name) + " recorded no action, so " + fileName +
                       " is not written");
    }
    RecordedAction recorded;
    recorded.eventClass = module.event->eventClass;
    recorded.eventId = module.event->eventId;
    recorded.playInfo = replayWithoutDialog;
    recorded.descriptor = *written;
    return FormatActionJson(recorded);
}

// Every file name as Windows takes it, every output under its own spelling, and a record and
// times that overwrite none of the run's other files.
void RequireUsableNames(const SmoothOptions& options) {
    std::vector<std::pair<const char*, std::string>> files = {{"the input", options.input},
                                                              {"the output", options.output}};
    const auto add = [&files](const char* role, const std::optional<std::string>& name) {
        if (name) {
            files.emplace_back(role, *name);
        }
    };
    add("the mask", options.mask);
    add("the action", options.action);
    add("the module", options.module);
    for (const auto& [role, name] : files) {
        RequireUnalteredName(name);
    }
    if (options.modulesFolder) {
        RequireUnalteredName(*options.modulesFolder);
    }
    RequireOwnSpelling(options.output);
    if (options.displayDump) {
        RequireOwnSpelling(*options.displayDump);
    }
    if (const std::optional<std::string>& log = options.difficult.serveLog) {
        RequireUnalteredName(*log);
        for (const auto& [role, name] : files) {
            if (SameFile(*log, name)) {
                throw JobError("--serve-log " + *log + " names the same file as " + role + " (" +
                               name + "); the log would overwrite it");
            }
        }
        for (const auto& [role, name] :
             {std::pair{"the recorded action", options.record}, {"the times", options.times}}) {
            if (name && SameFile(*log, *name)) {
                throw JobError("--serve-log " + *log + " names the same file as " + role + " (" +
                               *name + "); the log would overwrite it");
            }
        }
        RequireOwnSpelling(*log);
    }
    if (options.record) {
        RequireUnalteredName(*options.record);
        for (const auto& [role, name] : files) {
            if (SameFile(*options.record, name)) {
                throw JobError("--record " + *options.record + " names the same file as " + role +
                               " (" + name + "); the recorded action would overwrite it");
            }
        }
        RequireOwnSpelling(*options.record);
        files.emplace_back("the recorded action", *options.record);
    }
    if (options.times) {
        RequireUnalteredName(*options.times);
        for (const auto& [role, name] : files) {
            if (SameFile(*options.times, name)) {
                throw JobError("--times " + *options.times + " names the same file as " + role +
                               " (" + name + "); the times would overwrite it");
            }
        }
        RequireOwnSpelling(*options.times);
    }
}

} // namespace

void RunSmoothJob(const SmoothOptions& options, std::ostream& messages) {
    const auto commandStart = std::chrono::steady_clock::now();
    RunTimes times;
    RequireUsableNames(options);
    RequireWritableFormat(options.output);
    RequireFolderOf(PathFromUtf8(options.output), options.output);
    if (options.record) {
        RequireFolderOf(PathFromUtf8(*options.record), *options.record);
    }
    if (options.times) {
        RequireFolderOf(PathFromUtf8(*options.times), *options.times);
    }
    if (options.difficult.serveLog) {
        RequireFolderOf(PathFromUtf8(*options.difficult.serveLog), *options.difficult.serveLog);
    }
    // Every output's temporary file exists before the work begins, so that one that cannot be
    // written is refused before anything runs; none is moved into place until all are written.
    PendingFile imageFile(PathFromUtf8(options.output), options.output);
    imageFile.Open();
    std::optional<PendingFile> actionFile;
    if (options.record) {
        actionFile.emplace(PathFromUtf8(*options.record), *options.record);
        actionFile->Open();
    }
    std::optional<PendingFile> timesFile;
    if (options.times) {
        timesFile.emplace(PathFromUtf8(*options.times), *options.times);
        timesFile->Open();
    }
    const ModuleDescription module = ChooseSmoothingModule(options.module, options.modulesFolder);
    if ((options.action || options.record) && !module.event) {
        throw JobError(PrintableText(module.name) +
                       " has no scripting event, so it cannot record or replay");
    }
    auto phaseStart = std::chrono::steady_clock::now();
    JobInputs inputs = ReadInputs(options, module, messages);
    times.read = SecondsSince(phaseStart);

    phaseStart = std::chrono::steady_clock::now();
    const veltane::host::FilterModule loaded = LoadChosenModule(module);
    times.load = SecondsSince(phaseStart);
    ImageRun run(loaded, inputs, options, MemoryLimitFor(options));
    HostSession& session = run.Session();
    // The dialog's owner lives on this thread, the one that calls the module.
    std::optional<HostWindow> window;
    if (options.dialog) {
        window.emplace("krfhost: " + options.input);
        session.WindowInfo().mainWindow = window->Handle();
    }
    const HostDescriptor handedIn = run.HandedIn();
    veltane::host::CallTimer timer;
    std::optional<ScopedObserver> timed;
    if (options.times) {
        timed.emplace(session, timer);
    }
    std::optional<DisplayDump> dump;
    std::optional<DisplayDumpFeed> dumpFeed;
    std::optional<ScopedObserver> dumped;
    if (options.displayDump) {
        dump.emplace(PathFromUtf8(*options.displayDump), *options.displayDump);
        dumpFeed.emplace(*dump);
        dumped.emplace(session, *dumpFeed);
    }
    {
        ProgressBar bar(messages);
        run.Run(&bar);
    }
    if (dump) {
        dump->Finish();
    }
    times.session = timer.Times();
    run.WarnAboutEntriesNotTaken(messages);

    const Image8 outputImage = run.Output();
    if (inputs.imageNotes.reducedFrom16Bits) {
        messages << "krfhost: note: " << options.input
                 << " has 16-bit samples; the host reads them rounded to 8 bits, and "
                 << options.output << " is written with 8\n";
    }
    if (inputs.maskNotes.reducedFrom16Bits) {
        messages << "krfhost: note: the mask " << *options.mask
                 << " has 16-bit samples; the host reads them rounded to 8 bits\n";
    }
    if (inputs.description.hasTransparency && OutputFormatOf(options.output) == ImageFormat::jpeg) {
        messages << "krfhost: note: JPEG keeps no transparency; " << options.output
                 << " is written without alpha\n";
    }
    phaseStart = std::chrono::steady_clock::now();
    imageFile.Write(EncodeForFile(outputImage, options.output, inputs.description.kind));
    std::vector<PendingFile*> outputs = {&imageFile};
    if (actionFile) {
        const std::string text = RecordedActionText(session, handedIn, module, *options.record);
        actionFile->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        outputs.push_back(&*actionFile);
    }
    times.write = SecondsSince(phaseStart);
    if (timesFile) {
        times.total = SecondsSince(commandStart);
        const std::string text = FormatRunTimes(times);
        timesFile->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        outputs.push_back(&*timesFile);
    }
    CommitTogether(outputs);
}
