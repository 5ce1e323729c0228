/*
 * Prepares a module's session from a request, runs it with or without its dialog and collects the
 * result. The order matters: the mode check, the setup, the descriptor and then the run, during
 * which an observer links the session's callbacks to the window. Output and recorded descriptor
 * are read just after a run that returned 0, while the session still holds them.
 */
#include "host/desktop/FilterRun.h"

#include <stdexcept>

#include "contract/HostDescriptors.h"
#include "host/core/PrintableText.h"
#include "host/program/JobError.h"
#include "host/program/ResultNames.h"
#include "host/program/RunImages.h"

using veltane::host::HostSession;

namespace {

constexpr int16_t playInfoWithoutDialog = 0;

// Watches a run for the window: progress and the user's cancel request outside the module's
// own dialog. While the dialog is open its modal loop handles the messages.
class RunWatch final : public veltane::host::SessionObserver {
public:
    explicit RunWatch(RunFeedback& feedback) : feedback_(feedback) {}

    void ProgressReported(const veltane::host::ProgressCall& call) override {
        // Progress is held back while the dialog is open, since the run is then not at work for
        // the window.
        if (!dialogOpen_) {
            feedback_.Progress(call.done, call.total);
        }
    }

    // Pumps outside the module's dialog; once the user cancelled, stays cancelled.
    bool CancelRequested() override {
        // The dialog has its own message loop, so nothing is pumped here and the answer is no.
        if (dialogOpen_) {
            return false;
        }
        // After the first yes the feedback is not asked again; each later request outside the
        // dialog gets the same answer.
        if (!cancelled_ && feedback_.PumpAndCheckCancel()) {
            cancelled_ = true;
        }
        return cancelled_;
    }

    void PropertySet(const veltane::host::PropertyCall& call) override {
        // The module tells of its dialog through this one property: nonzero when it opens, 0 when
        // it closes. Other properties are ignored.
        if (call.signature == moduleVendorCode && call.key == dialogWatchKey) {
            dialogOpen_ = call.value != 0;
        }
    }

private:
    RunFeedback& feedback_;
    bool dialogOpen_ = false;
    bool cancelled_ = false;
};

veltane::host::RunSetup SetupFor(const FilterRunRequest& request) {
    const ImageDescription& image = request.description;
    veltane::host::RunSetup setup;
    // The session works on its own copy, which keeps the caller's image unchanged.
    setup.source = *request.image;
    setup.planeCount = image.planeCount;
    setup.imageMode = image.imageMode;
    setup.filterRect = HostRect{int16_t(request.area.top), int16_t(request.area.left),
                                int16_t(request.area.bottom), int16_t(request.area.right)};
    setup.memoryLimit = request.memoryLimit;
    setup.sourceLayer = LayerOf(image);
    setup.destLayer = LayerOf(image);
    return setup;
}

} // namespace

FilterRunOutcome RunFilter(HostSession& session, const FilterRunRequest& request,
                           RunFeedback& feedback) {
    const ModuleDescription& module = *request.module;
    // Checked before the session is touched, so a refused image leaves it as it was.
    if (!module.modes.Accepts(request.description.imageMode)) {
        throw JobError(veltane::host::PrintableText(module.name) + " does not accept " +
                       ModeWords(request.description.imageMode) + "; it accepts image modes " +
                       ModeList(module.modes));
    }
    try {
        session.Configure(SetupFor(request));
    } catch (const std::invalid_argument& error) {
        // Callers handle JobError, so a setup the session rejects is passed on as one.
        throw JobError(error.what());
    }
    session.WindowInfo().mainWindow = request.ownerWindow;
    if (request.replay) {
        session.SetPlayInfo(playInfoWithoutDialog);
        session.SetInputDescriptor(*request.replay);
    } else {
        // Clears the input descriptor explicitly, so one set for an earlier replay in this session
        // is not handed in again.
        session.SetInputDescriptor(std::nullopt);
    }
    // Taken after the input descriptor is set and before the run; a different handle afterwards
    // means the run left a new descriptor.
    const HostDescriptor handedIn = session.DescriptorParams().descriptor;

    FilterRunOutcome outcome;
    {
        RunWatch watch(feedback);
        // Declared after watch and so destroyed before it: the session never keeps an observer
        // that is gone.
        const veltane::host::ScopedObserver attached(session, watch);
        outcome.result = request.replay ? session.RunReplay() : session.RunWithDialog();
    }
    if (outcome.result != 0) {
        // Read at once, since another call into the module would replace the last call. The image
        // and the descriptor stay absent in a failed outcome.
        outcome.failedSelector = session.LastCall().selector;
        return outcome;
    }
    outcome.image = session.Output();
    KeepInputTransparency(request.description, session.Source(), *outcome.image);
    if (session.DescriptorParams().descriptor != handedIn) {
        // The handle can differ without a descriptor behind it; recorded then stays absent.
        if (const veltane::host::Descriptor* written = session.CurrentDescriptor()) {
            outcome.recorded = *written;
        }
    }
    return outcome;
}

int16_t ShowModuleAbout(HostSession& session, void* ownerWindow) {
    session.WindowInfo().mainWindow = ownerWindow;
    return session.About();
}

std::string RunFailureText(const ModuleDescription& module, const FilterRunOutcome& outcome) {
    // Meant for an outcome whose result is not 0, because failedSelector is set just for those.
    return veltane::host::PrintableText(module.name) + " failed in its " +
           StepName(outcome.failedSelector) + " step: " + DescribeResult(outcome.result) + ".";
}
