// One filter run of the desktop host over the shown image: the first-use sequence with the
// module's dialog, or the replay of a recorded action without it. While the module works the
// run watches the session: it hands control back to the window only inside the host's
// callbacks, and the next advance-state request gets the cancel code once the user asked to
// stop.
#pragma once

#include <cstdint>
#include <optional>

#include "contract/Vocabulary.h"
#include "host/core/HostDescriptorModel.h"
#include "host/core/HostImage.h"
#include "host/core/HostSession.h"
#include "host/program/CommandLine.h"
#include "host/program/ImageMapping.h"
#include "host/program/ModuleDescription.h"

// The result code of a run the user stopped: the session's answer to a cancel request.
constexpr int16_t userCancelledResult = userCancelledError;

// What the window does while the module works, outside the module's own dialog.
class RunFeedback {
public:
    virtual ~RunFeedback() = default;
    // Handles the window's pending messages; true when the user asked to stop the run.
    virtual bool PumpAndCheckCancel() = 0;
    // Band `done` (from 0) of `total` is finished.
    virtual void Progress(int32_t done, int32_t total) = 0;
};

struct FilterRunRequest {
    const ModuleDescription* module = nullptr;
    const veltane::host::Image8* image = nullptr;
    ImageDescription description;
    AreaRect area;
    // The recorded action to replay without the dialog; absent: the first use, with it.
    std::optional<veltane::host::Descriptor> replay;
    void* ownerWindow = nullptr; // the owner of the module's dialogs
    int32_t memoryLimit = 0;
};

struct FilterRunOutcome {
    int16_t result = 0;
    int16_t failedSelector = 0;                        // the step that failed, when result is not 0
    std::optional<veltane::host::Image8> image;        // the filtered image, on success
    std::optional<veltane::host::Descriptor> recorded; // what the finish step wrote
};

// Runs the module in its session. Throws JobError when the module cannot take the image (its
// mode, a setup no host would hand over); the image in the request is never changed.
FilterRunOutcome RunFilter(veltane::host::HostSession& session, const FilterRunRequest& request,
                           RunFeedback& feedback);

// Calls the module's about step with the window as the about box's owner; its result.
int16_t ShowModuleAbout(veltane::host::HostSession& session, void* ownerWindow);

// "Veltane... failed in its continue step: out of memory (-108)."
std::string RunFailureText(const ModuleDescription& module, const FilterRunOutcome& outcome);
