#include "host/desktop/FilterRun.h"

#include <stdexcept>

#include "contract/HostDescriptors.h"
#include "host/program/JobError.h"
#include "host/program/ResultNames.h"
#include "host/program/RunImages.h"

using veltane::host::HostSession;

namespace {

constexpr int16_t playInfoWithoutDialog = 0;

// The run in progress; the host's callbacks are plain functions without context.
struct ActiveRun {
    RunFeedback* feedback = nullptr;
    bool dialogOpen = false;
    bool cancelled = false;
};
ActiveRun* activeRun = nullptr;

class ActiveRunScope {
public:
    explicit ActiveRunScope(ActiveRun& run) : previous_(activeRun) { activeRun = &run; }
    ~ActiveRunScope() { activeRun = previous_; }
    ActiveRunScope(const ActiveRunScope&) = delete;
    ActiveRunScope& operator=(const ActiveRunScope&) = delete;

private:
    ActiveRun* previous_;
};

// Pumps outside the module's dialog; once the user cancelled, stays cancelled.
bool CancelRequested() {
    if (activeRun == nullptr || activeRun->dialogOpen) {
        return false;
    }
    if (!activeRun->cancelled && activeRun->feedback->PumpAndCheckCancel()) {
        activeRun->cancelled = true;
    }
    return activeRun->cancelled;
}

int16_t HOST_CALL AdvanceStateWithCancel() {
    HostSession* session = HostSession::Current();
    if (session == nullptr) {
        return userCancelledResult;
    }
    if (CancelRequested()) {
        return userCancelledResult;
    }
    return session->AdvanceState();
}

void HOST_CALL ProgressWithFeedback(int32_t done, int32_t total) {
    if (HostSession* session = HostSession::Current()) {
        session->Progress(done, total);
    }
    if (activeRun != nullptr && !activeRun->dialogOpen) {
        activeRun->feedback->Progress(done, total);
        CancelRequested();
    }
}

int16_t HOST_CALL SetPropertyWatchingDialog(uint32_t signature, uint32_t key, int32_t index,
                                            int32_t value, void* extra) {
    if (activeRun != nullptr && signature == moduleVendorCode && key == dialogWatchKey) {
        activeRun->dialogOpen = value != 0;
    }
    if (HostSession* session = HostSession::Current()) {
        session->SetProperty(veltane::host::PropertyCall{signature, key, index, value, extra});
    }
    return 0;
}

veltane::host::RunSetup SetupFor(const FilterRunRequest& request) {
    const ImageDescription& image = request.description;
    veltane::host::RunSetup setup;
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
    if (!module.modes.Accepts(request.description.imageMode)) {
        throw JobError(module.name + " does not accept " +
                       ModeWords(request.description.imageMode) + "; it accepts image modes " +
                       ModeList(module.modes));
    }
    try {
        session.Configure(SetupFor(request));
    } catch (const std::invalid_argument& error) {
        throw JobError(error.what());
    }
    session.WindowInfo().mainWindow = request.ownerWindow;
    session.Record().advanceStateProc = &AdvanceStateWithCancel;
    session.Record().progressProc = &ProgressWithFeedback;
    session.PropertySuite().setProperty = &SetPropertyWatchingDialog;
    session.ClearLog();
    if (request.replay) {
        session.SetPlayInfo(playInfoWithoutDialog);
        session.SetInputDescriptor(*request.replay);
    } else {
        session.SetInputDescriptor(std::nullopt);
    }
    const HostDescriptor handedIn = session.DescriptorParams().descriptor;

    ActiveRun run;
    run.feedback = &feedback;
    FilterRunOutcome outcome;
    {
        const ActiveRunScope scope(run);
        outcome.result = request.replay ? session.RunReplay() : session.RunWithDialog();
    }
    if (outcome.result != 0) {
        outcome.failedSelector =
            session.ModuleCalls().empty() ? 0 : session.ModuleCalls().back().selector;
        return outcome;
    }
    outcome.image = session.Output();
    KeepInputTransparency(request.description, session.Source(), *outcome.image);
    if (session.DescriptorParams().descriptor != handedIn) {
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
    return module.name + " failed in its " + StepName(outcome.failedSelector) +
           " step: " + DescribeResult(outcome.result) + ".";
}
