#include "host/program/ImageRun.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "host/core/PrintableText.h"
#include "host/program/DifficultHost.h"
#include "host/program/FileAccess.h"
#include "host/program/FilterArea.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/ImageFiles.h"
#include "host/program/JobError.h"
#include "host/program/MemoryLimit.h"
#include "host/program/ResultNames.h"
#include "host/program/RunImages.h"
#include "host/program/SmoothingTerms.h"
#include "host/program/TextEncoding.h"

using veltane::host::Descriptor;
using veltane::host::HostSession;
using veltane::host::Image8;
using veltane::host::PrintableText;
using veltane::host::ScopedObserver;

namespace {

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

// Hands the images over to the run as they are: the file's pixels are the planes the host
// delivers. `image` moves into the setup.
veltane::host::RunSetup SetupFor(Image8 image, const JobInputs& inputs,
                                 const SmoothOptions& options, int32_t memoryLimit) {
    const ImageDescription& description = inputs.description;
    veltane::host::RunSetup setup;
    setup.source = std::move(image);
    setup.planeCount = description.planeCount;
    setup.imageMode = description.imageMode;
    setup.filterRect = HostRect{int16_t(inputs.area.top), int16_t(inputs.area.left),
                                int16_t(inputs.area.bottom), int16_t(inputs.area.right)};
    setup.memoryLimit = memoryLimit;
    setup.engineThreads = options.threads.value_or(0);
    setup.hasMask = inputs.mask.has_value();
    setup.hostAppliesMask = inputs.mask.has_value();
    setup.mask = inputs.mask; // kept for a run that looks for a budget that would do
    setup.sourceLayer = LayerOf(description);
    setup.destLayer = LayerOf(description);
    return setup;
}

// Whether a replay of the run succeeds with `budget` bytes offered, in a session of its own whose
// result is thrown away.
bool ReplaySucceedsWith(const veltane::host::FilterModule& loaded, const JobInputs& inputs,
                        const HostSession& failed, const SmoothOptions& options, int32_t budget) {
    HostSession probe(loaded);
    probe.Configure(SetupFor(failed.Source(), inputs, options, budget));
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
// progress bar drawn when there is one; throws JobError naming the step that failed and its
// result, or saying that the user cancelled the dialog.
void RunSteps(HostSession& session, bool withDialog, const DifficultHost& difficult,
              ProgressBar* bar) {
    int16_t result = 0;
    {
        std::optional<ProgressFeed> feed;
        std::optional<ScopedObserver> attached;
        if (bar != nullptr) {
            feed.emplace(*bar);
            attached.emplace(session, *feed);
        }
        result = withDialog ? session.RunWithDialog() : session.RunReplay();
    }
    if (bar != nullptr) {
        bar->End();
    }
    if (withDialog && result == userCancelledError) {
        throw JobError("cancelled");
    }
    if (result != 0) {
        throw JobError("the module's " + StepName(session.LastCall().selector) +
                       " step failed: " + difficult.DescribeFailure(result));
    }
}

} // namespace

void NoteReducedSamples(const DecodeNotes& notes, const std::string& fileName,
                        std::ostream& messages) {
    if (notes.reducedTo8Bits) {
        messages << "krfhost: note: " << fileName
                 << " has more than 8 bits per sample; the host works in 8 bits, so they are "
                    "reduced to 8 as it is read\n";
    }
}

Image8 ReadMaskFile(const std::string& fileName, DecodeNotes& notes, std::ostream& messages) {
    Image8 mask = ReadImageFile(fileName, &notes);
    NoteReducedSamples(notes, fileName, messages);
    if (mask.planes != 1) {
        throw JobError("the mask " + fileName + " must be a greyscale image without alpha");
    }
    return mask;
}

void RequireMaskFits(const Image8& mask, const std::string& fileName, const Image8& image) {
    if (mask.width != image.width || mask.height != image.height) {
        throw JobError("the mask " + fileName + " is " + std::to_string(mask.width) + " x " +
                       std::to_string(mask.height) + " pixels; the image is " +
                       std::to_string(image.width) + " x " + std::to_string(image.height));
    }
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

void ReadImageInput(const std::string& fileName, std::optional<PlaneKind> planes,
                    const ModuleDescription& module, JobInputs& inputs, std::ostream& messages) {
    DecodeNotes notes;
    Image8 image = ReadImageFile(fileName, &notes);
    AcceptImageInput(std::move(image), notes, fileName, planes, module, inputs, messages);
}

void AcceptImageInput(Image8 image, const DecodeNotes& notes, const std::string& fileName,
                      std::optional<PlaneKind> planes, const ModuleDescription& module,
                      JobInputs& inputs, std::ostream& messages) {
    inputs.image = std::move(image);
    inputs.imageNotes = notes;
    try {
        inputs.description = DescribeImage(inputs.image, planes ? planes : notes.planeKind);
    } catch (const JobError& error) {
        throw JobError("cannot take the planes of " + fileName + ": " + error.what() +
                       (planes ? "" : " (--planes says what they are)"));
    }
    // Refused before the module is called: it never sees a mode it does not list.
    if (!module.modes.Accepts(inputs.description.imageMode)) {
        throw JobError(PrintableText(module.name) + " does not accept " +
                       ModeWords(inputs.description.imageMode) + "; it accepts image modes " +
                       ModeList(module.modes));
    }
    NoteReducedSamples(inputs.imageNotes, fileName, messages);
}

void ChooseAreaOf(JobInputs& inputs, const SmoothOptions& options) {
    inputs.area = ChooseFilterArea(inputs.image.width, inputs.image.height, options.rect,
                                   inputs.mask ? &*inputs.mask : nullptr);
}

JobInputs ReadInputs(const SmoothOptions& options, const ModuleDescription& module,
                     std::ostream& messages) {
    JobInputs inputs;
    ReadImageInput(options.input, options.planes, module, inputs, messages);
    RequireFormatHolding(options.output, inputs.description.kind);
    if (options.mask) {
        inputs.mask = ReadMaskFile(*options.mask, inputs.maskNotes, messages);
        RequireMaskFits(*inputs.mask, *options.mask, inputs.image);
    }
    ChooseAreaOf(inputs, options);
    if (options.action) {
        inputs.action = ReadAction(*options.action, module);
    }
    return inputs;
}

int32_t MemoryLimitFor(const SmoothOptions& options) {
    return options.memory.value_or(MachineMemoryLimit());
}

ImageRun::ImageRun(const veltane::host::FilterModule& loaded, JobInputs& inputs,
                   const SmoothOptions& options, int32_t memoryLimit)
    : loaded_(loaded), options_(options), session_(loaded), inputs_(inputs) {
    try {
        session_.Configure(SetupFor(std::move(inputs.image), inputs, options, memoryLimit));
    } catch (const std::invalid_argument& error) {
        throw JobError(error.what());
    }
    session_.SetPlayInfo(options.dialog ? runWithDialog : replayWithoutDialog);
    session_.SetInputDescriptor(
        DescriptorForRun(options, inputs.action ? &inputs.action->descriptor : nullptr));
    handedIn_ = session_.DescriptorParams().descriptor;
}

void ImageRun::Run(ProgressBar* bar) {
    DifficultHost difficult(options_.difficult, session_);
    try {
        RunSteps(session_, options_.dialog, difficult, bar);
    } catch (const JobError& error) {
        // A budget the user chose that is too small says so, and what would do; a host made
        // difficult on purpose refuses for its own reasons, which its message names.
        if (!options_.memory || options_.dialog || options_.difficult != DifficultHostOptions{} ||
            session_.LastCall().result != outOfMemoryError) {
            throw;
        }
        const std::optional<int32_t> enough =
            SmallestWorkingBudget(loaded_, inputs_, session_, options_, *options_.memory);
        throw JobError(std::string(error.what()) + "; --memory " + BudgetText(*options_.memory) +
                       " is too small for this run, " +
                       (enough ? "the smallest that does is " + BudgetText(*enough)
                               : std::string("no budget up to the host's default does")));
    }
    difficult.Finish();
}

void ImageRun::WarnAboutEntriesNotTaken(std::ostream& messages) {
    // An entry the module skipped, or read as another type than it holds, left the module's own
    // value in place: the user should know that the action did not say what it seemed to.
    const Descriptor* const descriptor = session_.Descriptors().Find(handedIn_);
    if (descriptor == nullptr) {
        return;
    }
    const std::vector<bool> taken = session_.Descriptors().EntriesTaken(handedIn_);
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

Image8 ImageRun::Output() const {
    Image8 output = session_.Output();
    KeepInputTransparency(inputs_.description, session_.Source(), output);
    return output;
}
