#include "host/program/SmoothJob.h"

#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/core/ModuleCallWatch.h"
#include "host/core/PrintableText.h"
#include "host/program/ActionFile.h"
#include "host/program/DifficultHost.h"
#include "host/program/DisplayDump.h"
#include "host/program/FileAccess.h"
#include "host/program/FilterArea.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/HostWindow.h"
#include "host/program/ImageCodec.h"
#include "host/program/ImageFiles.h"
#include "host/program/ImageMapping.h"
#include "host/program/JobError.h"
#include "host/program/MemoryLimit.h"
#include "host/program/ModuleChoice.h"
#include "host/program/PathChecks.h"
#include "host/program/ProgressBar.h"
#include "host/program/ResultNames.h"
#include "host/program/RunImages.h"
#include "host/program/RunTimes.h"
#include "host/program/SmoothingTerms.h"
#include "host/program/TextEncoding.h"

using veltane::host::Descriptor;
using veltane::host::HostSession;
using veltane::host::Image8;
using veltane::host::PrintableText;
using veltane::host::ScopedObserver;

namespace {

// Play-info of a replay that shows no dialog, and of a run that shows it.
constexpr int16_t replayWithoutDialog = 0;
constexpr int16_t runWithDialog = 1;

// Moves the bar with the module's progress reports.
class ProgressFeed final : public veltane::host::SessionObserver {
public:
    explicit ProgressFeed(ProgressBar& bar) : bar_(bar) {}
    void ProgressReported(const veltane::host::ProgressCall& call) override {
        bar_.Report(call.done, call.total);
    }

private:
    ProgressBar& bar_;
};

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

// Samples wider than the host's 8 bits are reduced as they are read: the user should know.
void NoteReducedSamples(const DecodeNotes& notes, const std::string& fileName,
                        std::ostream& messages) {
    if (notes.reducedTo8Bits) {
        messages << "krfhost: note: " << fileName
                 << " has more than 8 bits per sample; the host works in 8 bits, so they are "
                    "reduced to 8 as it is read\n";
    }
}

Image8 ReadMask(const std::string& fileName, const Image8& image, DecodeNotes& notes,
                std::ostream& messages) {
    Image8 mask = ReadImageFile(fileName, &notes);
    NoteReducedSamples(notes, fileName, messages);
    if (mask.planes != 1) {
        throw JobError("the mask " + fileName + " must be a greyscale image without alpha");
    }
    if (mask.width != image.width || mask.height != image.height) {
        throw JobError("the mask " + fileName + " is " + std::to_string(mask.width) + " x " +
                       std::to_string(mask.height) + " pixels; the image is " +
                       std::to_string(image.width) + " x " + std::to_string(image.height));
    }
    return mask;
}

RecordedAction ReadAction(const std::string& fileName, const ModuleDescription& module) {
    const std::vector<uint8_t> bytes =
        ReadWholeFile(PathFromUtf8(fileName), fileName, maximumActionFileBytes);
    RecordedAction action = ParseActionJson(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fileName);
    if (action.eventClass != module.event->eventClass || action.eventId != module.event->eventId) {
        throw JobError(fileName + " was recorded for event " +
                       DescribeFourCharCode(action.eventId) + " of class " +
                       DescribeFourCharCode(action.eventClass) + ", not for " +
                       PrintableText(module.name));
    }
    return action;
}

// Everything a run needs from the user's files, read and checked before the module is loaded.
struct JobInputs {
    Image8 image;
    ImageDescription description;
    std::optional<Image8> mask;
    AreaRect area;
    std::optional<RecordedAction> action;
    DecodeNotes imageNotes;
    DecodeNotes maskNotes;
};

JobInputs ReadInputs(const SmoothOptions& options, const ModuleDescription& module,
                     std::ostream& messages) {
    JobInputs inputs;
    inputs.image = ReadImageFile(options.input, &inputs.imageNotes);
    try {
        inputs.description = DescribeImage(
            inputs.image, options.planes ? options.planes : inputs.imageNotes.planeKind);
    } catch (const JobError& error) {
        throw JobError("cannot take the planes of " + options.input + ": " + error.what() +
                       (options.planes ? "" : " (--planes says what they are)"));
    }
    // Refused before the module is loaded: it is never called with a mode it does not list.
    if (!module.modes.Accepts(inputs.description.imageMode)) {
        throw JobError(PrintableText(module.name) + " does not accept " +
                       ModeWords(inputs.description.imageMode) + "; it accepts image modes " +
                       ModeList(module.modes));
    }
    RequireFormatHolding(options.output, inputs.description.kind);
    NoteReducedSamples(inputs.imageNotes, options.input, messages);
    if (options.mask) {
        inputs.mask = ReadMask(*options.mask, inputs.image, inputs.maskNotes, messages);
    }
    inputs.area = ChooseFilterArea(inputs.image.width, inputs.image.height, options.rect,
                                   inputs.mask ? &*inputs.mask : nullptr);
    if (options.action) {
        inputs.action = ReadAction(*options.action, module);
    }
    return inputs;
}

// Hands the images over to the run as they are: the file's pixels are the planes the host delivers.
veltane::host::RunSetup SetupFor(JobInputs& inputs, const SmoothOptions& options) {
    const ImageDescription& image = inputs.description;
    veltane::host::RunSetup setup;
    setup.source = std::move(inputs.image);
    setup.planeCount = image.planeCount;
    setup.imageMode = image.imageMode;
    setup.filterRect = HostRect{int16_t(inputs.area.top), int16_t(inputs.area.left),
                                int16_t(inputs.area.bottom), int16_t(inputs.area.right)};
    setup.memoryLimit = options.memory.value_or(MachineMemoryLimit());
    setup.engineThreads = options.threads.value_or(0);
    setup.hasMask = inputs.mask.has_value();
    setup.hostAppliesMask = inputs.mask.has_value();
    setup.mask = inputs.mask; // kept for a run that looks for a budget that would do
    setup.sourceLayer = LayerOf(image);
    setup.destLayer = LayerOf(image);
    return setup;
}

// Whether a replay of the run succeeds with `budget` bytes offered, in a session of its own whose
// result is thrown away.
bool ReplaySucceedsWith(const veltane::host::FilterModule& loaded, const JobInputs& inputs,
                        const HostSession& failed, const SmoothOptions& options, int32_t budget) {
    HostSession probe(loaded);
    JobInputs copy;
    copy.image = failed.Source();
    copy.description = inputs.description;
    copy.mask = inputs.mask;
    copy.area = inputs.area;
    veltane::host::RunSetup setup = SetupFor(copy, options);
    setup.memoryLimit = budget;
    probe.Configure(std::move(setup));
    probe.SetPlayInfo(replayWithoutDialog);
    probe.SetInputDescriptor(
        DescriptorForRun(options, inputs.action ? &inputs.action->descriptor : nullptr));
    return probe.RunReplay() == 0;
}

// The smallest budget, to the kilobyte, with which the run succeeds: doubled from the one that
// failed up to the host's own default, then halved back. Null when none up to the default does.
std::optional<int32_t> SmallestWorkingBudget(const veltane::host::FilterModule& loaded,
                                             const JobInputs& inputs, const HostSession& failed,
                                             const SmoothOptions& options, int32_t tooSmall) {
    constexpr int32_t step = 1024;
    const int32_t ceiling = std::max(MachineMemoryLimit(), tooSmall);
    int64_t low = tooSmall; // fails
    int64_t high = 0;       // works, once found
    for (int64_t candidate = std::max<int64_t>(int64_t(tooSmall) * 2, step);; candidate *= 2) {
        candidate = std::min<int64_t>(candidate, ceiling);
        if (ReplaySucceedsWith(loaded, inputs, failed, options, int32_t(candidate))) {
            high = candidate;
            break;
        }
        low = candidate;
        if (candidate == ceiling) {
            return std::nullopt;
        }
    }
    while (high - low > step) {
        const int64_t middle = (low + high) / 2 / step * step;
        if (middle <= low) {
            break;
        }
        if (ReplaySucceedsWith(loaded, inputs, failed, options, int32_t(middle))) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return int32_t(high);
}

std::string BudgetText(int64_t bytes) {
    return bytes % 1024 == 0
               ? std::to_string(bytes / 1024) + "K (" + std::to_string(bytes) + " bytes)"
               : std::to_string(bytes) + " bytes";
}

// Prepare, Start, Continue and Finish (after Parameters, for a run with the dialog) with the
// progress bar drawn; throws JobError naming the step that failed and its result, or saying that
// the user cancelled the dialog.
void RunWithProgress(HostSession& session, bool withDialog, const DifficultHost& difficult,
                     std::ostream& messages) {
    ProgressBar bar(messages);
    int16_t result = 0;
    {
        ProgressFeed feed(bar);
        const ScopedObserver attached(session, feed);
        result = withDialog ? session.RunWithDialog() : session.RunReplay();
    }
    bar.End();
    if (withDialog && result == userCancelledError) {
        throw JobError("cancelled");
    }
    if (result != 0) {
        throw JobError("the module's " + StepName(session.LastCall().selector) +
                       " step failed: " + difficult.DescribeFailure(result));
    }
}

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

// An entry the module skipped, or read as another type than it holds, left the module's own value
// in place: the user should know that the action did not say what it seemed to.
void WarnAboutEntriesNotTaken(HostSession& session, HostDescriptor handedIn,
                              std::ostream& messages) {
    const Descriptor* const descriptor = session.Descriptors().Find(handedIn);
    if (descriptor == nullptr) {
        return;
    }
    const std::vector<bool> taken = session.Descriptors().EntriesTaken(handedIn);
    for (size_t index = 0; index < descriptor->entries.size(); ++index) {
        if (!taken[index]) {
            const auto& entry = descriptor->entries[index];
            messages << "krfhost: warning: the module did not take the entry "
                     << DescribeFourCharCode(entry.key) << " of type "
                     << DescribeFourCharCode(entry.TypeCode())
                     << "; it kept its own value for it\n";
        }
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
    HostSession session(loaded);
    try {
        session.Configure(SetupFor(inputs, options));
    } catch (const std::invalid_argument& error) {
        throw JobError(error.what());
    }
    // The dialog's owner lives on this thread, the one that calls the module.
    std::optional<HostWindow> window;
    if (options.dialog) {
        window.emplace("krfhost: " + options.input);
        session.WindowInfo().mainWindow = window->Handle();
    }
    session.SetPlayInfo(options.dialog ? runWithDialog : replayWithoutDialog);
    session.SetInputDescriptor(
        DescriptorForRun(options, inputs.action ? &inputs.action->descriptor : nullptr));
    const HostDescriptor handedIn = session.DescriptorParams().descriptor;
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
        DifficultHost difficult(options.difficult, session);
        try {
            RunWithProgress(session, options.dialog, difficult, messages);
        } catch (const JobError& error) {
            // A budget the user chose that is too small says so, and what would do; a host made
            // difficult on purpose refuses for its own reasons, which its message names.
            if (!options.memory || options.dialog || options.difficult != DifficultHostOptions{} ||
                session.LastCall().result != outOfMemoryError) {
                throw;
            }
            const std::optional<int32_t> enough =
                SmallestWorkingBudget(loaded, inputs, session, options, *options.memory);
            throw JobError(std::string(error.what()) + "; --memory " + BudgetText(*options.memory) +
                           " is too small for this run, " +
                           (enough ? "the smallest that does is " + BudgetText(*enough)
                                   : std::string("no budget up to the host's default does")));
        }
        difficult.Finish();
    }
    if (dump) {
        dump->Finish();
    }
    times.session = timer.Times();
    WarnAboutEntriesNotTaken(session, handedIn, messages);

    Image8 outputImage = session.Output();
    KeepInputTransparency(inputs.description, session.Source(), outputImage);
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
