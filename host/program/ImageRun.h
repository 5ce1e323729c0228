// One fresh host session over one image's inputs: what the smooth command runs once and the
// batch worker runs for every image, so that both hand the module exactly the same start.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/program/ActionFile.h"
#include "host/program/CommandLine.h"
#include "host/program/ImageCodec.h"
#include "host/program/ImageMapping.h"
#include "host/program/ModuleDescription.h"
#include "host/program/ProgressBar.h"

// Play-info of a replay that shows no dialog (as a recorded action is replayed), and of a run
// that shows it.
constexpr int16_t replayWithoutDialog = 0;
constexpr int16_t runWithDialog = 1;

// Everything a run needs from the user's files, read and checked before the module runs.
struct JobInputs {
    veltane::host::Image8 image;
    ImageDescription description;
    std::optional<veltane::host::Image8> mask;
    AreaRect area;
    std::optional<RecordedAction> action;
    DecodeNotes imageNotes;
    DecodeNotes maskNotes;
};

// Samples wider than the host's 8 bits are reduced as they are read: the user should know.
void NoteReducedSamples(const DecodeNotes& notes, const std::string& fileName,
                        std::ostream& messages);

// The action file, checked against the module's scripting event; throws JobError.
RecordedAction ReadAction(const std::string& fileName, const ModuleDescription& module);

// The mask file as one grey plane; throws JobError for one with colour or alpha.
veltane::host::Image8 ReadMaskFile(const std::string& fileName, DecodeNotes& notes,
                                   std::ostream& messages);
// Throws JobError when the mask is not of the image's size.
void RequireMaskFits(const veltane::host::Image8& mask, const std::string& fileName,
                     const veltane::host::Image8& image);

// Reads the image into `inputs` and checks that the module accepts its mode; throws JobError.
// `planes` says what the image's planes are; absent, the file says (its tuple type or its count).
void ReadImageInput(const std::string& fileName, std::optional<PlaneKind> planes,
                    const ModuleDescription& module, JobInputs& inputs, std::ostream& messages);
// The same for an image already decoded from the file `fileName` with `notes`.
void AcceptImageInput(veltane::host::Image8 image, const DecodeNotes& notes,
                      const std::string& fileName, std::optional<PlaneKind> planes,
                      const ModuleDescription& module, JobInputs& inputs, std::ostream& messages);

// The filter area from the options and the mask the inputs hold; throws JobError.
void ChooseAreaOf(JobInputs& inputs, const SmoothOptions& options);

// The image, the mask, the area and the action of the options, as the smooth command reads them.
JobInputs ReadInputs(const SmoothOptions& options, const ModuleDescription& module,
                     std::ostream& messages);

// The memory offered to the module: the options' --memory, else the machine's default.
int32_t MemoryLimitFor(const SmoothOptions& options);

// A session of its own over one image. The inputs' image moves into the session; the rest of
// the inputs must outlive the run.
class ImageRun {
public:
    // Configures the session with the options' values (the dialog's play-info with --dialog);
    // throws JobError for a setup the host refuses.
    ImageRun(const veltane::host::FilterModule& loaded, JobInputs& inputs,
             const SmoothOptions& options, int32_t memoryLimit);

    veltane::host::HostSession& Session() { return session_; }
    // The descriptor handed to the module, for the record and the warnings.
    HostDescriptor HandedIn() const { return handedIn_; }

    // Prepare, Start, Continue and Finish (after Parameters with --dialog), with the difficult
    // host's options armed and the bar drawn when there is one. Throws JobError naming the step
    // that failed and its result, that the dialog was cancelled, or with a --memory that is too
    // small, the smallest budget that does.
    void Run(ProgressBar* bar);

    // Warns of every entry of the handed-in descriptor that the module did not take.
    void WarnAboutEntriesNotTaken(std::ostream& messages);

    // The output image with the input's transparency back in it.
    veltane::host::Image8 Output() const;

private:
    const veltane::host::FilterModule& loaded_;
    const SmoothOptions& options_;
    veltane::host::HostSession session_;
    const JobInputs& inputs_;
    HostDescriptor handedIn_ = nullptr;
};
