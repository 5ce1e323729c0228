#include "host/program/BatchWorker.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <vector>

#include <windows.h>

#include "host/core/PrintableText.h"
#include "host/program/BatchPipeline.h"
#include "host/program/BatchProtocol.h"
#include "host/program/CrashReport.h"
#include "host/program/FileAccess.h"
#include "host/program/ImageFiles.h"
#include "host/program/ImageHeaders.h"
#include "host/program/JobError.h"
#include "host/program/ModuleChoice.h"
#include "host/program/PathChecks.h"
#include "host/program/TextEncoding.h"

using veltane::host::Image8;

namespace {

constexpr uint64_t reserveBytes = uint64_t(96) << 20;

// The start of the failure line of the job whose image the module is filtering, null between
// module runs.
const char* volatile crashLineStart = nullptr;

// Ends the worker on a crash during a module run: the lines of the jobs before it first, then
// this job's, then the status that tells the driver to start a fresh worker.
void EndOnModuleCrash(const char* reason) {
    const char* const start = crashLineStart;
    if (start == nullptr) {
        return; // not the module's: the plain report
    }
    WaitForPipelineWriter();
    HoldPendingFiles();
    char end[1024];
    const size_t length = FailedLineEnd(end, sizeof end, reason);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, start, DWORD(strlen(start)), &written, nullptr);
    WriteFile(out, end, DWORD(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(moduleCrashedStatus));
}

// What the worker keeps for every job: read once before the first.
struct WorkerSetup {
    const BatchOptions& options;
    ModuleDescription module;
    std::optional<RecordedAction> action;
    std::optional<Image8> mask;
    DecodeNotes maskNotes;
    int32_t memoryLimit = 0;
};

struct BatchJob final : PipelineJob {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<std::string> input; // as the line gave it, for the result's line
    BatchJobRequest request;
    ImageFormat format = ImageFormat::png;
    std::unique_ptr<PendingFile> pending;
    JobInputs inputs;
    Image8 output;
    double megapixels = 0;
    std::optional<std::string> failure;
    std::ostringstream messages;
};

// The reason a stage failed with, as smooth's message without its prefix.
template <typename Stage> void Attempt(BatchJob& job, Stage stage) {
    if (job.failure) {
        return;
    }
    try {
        stage();
    } catch (const JobError& error) {
        job.failure = error.what();
    } catch (const std::bad_alloc&) {
        job.failure = "not enough memory";
    } catch (const std::exception& error) {
        job.failure = error.what();
    }
}

// Everything smooth does before the module runs, for one job: the names, the output's
// temporary file, the image read and checked, the mask and the area.
void ReadJob(BatchJob& job, const std::string& line, const WorkerSetup& setup,
             ImageMemory& memory) {
    Attempt(job, [&] {
        job.request = ParseJobLine(line, job.input);
        const BatchJobRequest& request = job.request;
        RequireUnalteredName(request.input);
        RequireUnalteredName(request.output);
        RequireOwnSpelling(request.output);
        if (!request.format) {
            RequireWritableFormat(request.output);
        }
        job.format = request.format ? *request.format : *OutputFormatOf(request.output);
        RequireFolderOf(PathFromUtf8(request.output), request.output);
        job.pending = std::make_unique<PendingFile>(PathFromUtf8(request.output), request.output);
        job.pending->Open();

        const std::optional<ImageFormat> format = InputFormatOf(request.input);
        if (!format) {
            throw JobError("cannot read " + request.input +
                           ": not a supported image type (PNG, BMP, TGA, JPEG, PBM, PGM, PPM or "
                           "PAM)");
        }
        std::vector<uint8_t> bytes =
            ReadWholeFile(PathFromUtf8(request.input), request.input, maximumImageFileBytes);
        // The header only sizes the reservation: a damaged one is refused by the decoder itself,
        // with the message smooth gives.
        DeclaredImage declared;
        try {
            declared = ReadDeclaredImage(bytes, *format, request.input);
        } catch (const JobError&) {
        }
        job.reserved = JobMemoryEstimate(declared.width, declared.height, declared.channels,
                                         bytes.size(), setup.mask.has_value());
        memory.Acquire(job.reserved);
        DecodeNotes notes;
        Image8 image = DecodeImage(bytes, *format, request.input, &notes);
        std::vector<uint8_t>().swap(bytes);
        job.megapixels = double(image.width) * double(image.height) / 1e6;
        AcceptImageInput(std::move(image), notes, request.input, setup.options.smooth.planes,
                         setup.module, job.inputs, job.messages);
        RequireFormatHolding(request.output, job.format, job.inputs.description.kind);
        if (setup.mask) {
            RequireMaskFits(*setup.mask, *setup.options.smooth.mask, job.inputs.image);
            job.inputs.mask = setup.mask;
            job.inputs.maskNotes = setup.maskNotes;
        }
        ChooseAreaOf(job.inputs, setup.options.smooth);
        job.inputs.action = setup.action;
    });
}

// Encodes and commits the output as smooth does, then the job's line, under the commit lock so
// that an interrupt finds both written or neither.
void WriteJob(BatchJob& job, const WorkerSetup& setup,
              const std::function<void(const std::string&)>& emit) {
    Attempt(job, [&] {
        const BatchJobRequest& request = job.request;
        if (job.inputs.imageNotes.reducedFrom16Bits) {
            job.messages << "krfhost: note: " << request.input
                         << " has 16-bit samples; the host reads them rounded to 8 bits, and "
                         << request.output << " is written with 8\n";
        }
        if (job.inputs.maskNotes.reducedFrom16Bits) {
            job.messages << "krfhost: note: the mask " << *setup.options.smooth.mask
                         << " has 16-bit samples; the host reads them rounded to 8 bits\n";
        }
        if (job.inputs.description.hasTransparency && job.format == ImageFormat::jpeg) {
            job.messages << "krfhost: note: JPEG keeps no transparency; " << request.output
                         << " is written without alpha\n";
        }
        job.pending->Write(EncodeImage(job.output, job.format, job.inputs.description.kind));
        job.output = Image8();
    });
    const CommitsLocked locked;
    Attempt(job, [&] {
        PendingFile* const files[] = {job.pending.get()};
        CommitTogether(files);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
    emit(job.failure ? FailedLine(job.input, *job.failure)
                     : DoneLine(*job.input, job.megapixels, seconds));
}

// Each note once: the same warning of every image of a batch would bury the rest.
class NoteBoard {
public:
    explicit NoteBoard(std::ostream& out) : out_(out) {}
    void Show(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (shown_.insert(line).second) {
                out_ << line << "\n";
            }
        }
        out_.flush();
    }

private:
    std::ostream& out_;
    std::set<std::string> shown_;
};

// The checks smooth makes of the files every job shares, the module chosen and loaded, the
// action and the mask read.
WorkerSetup PrepareWorker(const BatchOptions& options, std::ostream& messages) {
    const SmoothOptions& smooth = options.smooth;
    for (const std::optional<std::string>& name :
         {smooth.mask, smooth.action, smooth.module, smooth.modulesFolder}) {
        if (name) {
            RequireUnalteredName(*name);
        }
    }
    WorkerSetup setup{
        options, ChooseSmoothingModule(smooth.module, smooth.modulesFolder), {}, {}, {}, 0};
    if (smooth.action && !setup.module.event) {
        throw JobError(veltane::host::PrintableText(setup.module.name) +
                       " has no scripting event, so it cannot record or replay");
    }
    if (smooth.mask) {
        setup.mask = ReadMaskFile(*smooth.mask, setup.maskNotes, messages);
    }
    if (smooth.action) {
        setup.action = ReadAction(*smooth.action, setup.module);
    }
    return setup;
}

} // namespace

uint64_t JobMemoryEstimate(int64_t width, int64_t height, int32_t channels, uint64_t fileBytes,
                           bool withMask) {
    const uint64_t pixels =
        uint64_t(std::max<int64_t>(width, 0)) * uint64_t(std::max<int64_t>(height, 0));
    const uint64_t decoded =
        std::min<uint64_t>(pixels * uint64_t(std::max(channels, 0)), maximumImageBytes);
    return fileBytes + 4 * decoded + (withMask ? 2 * std::min(pixels, maximumImageBytes) : 0);
}

uint64_t DefaultImageMemory(int32_t memoryLimit) {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return 0; // nothing known: one image at a time
    }
    const uint64_t taken = uint64_t(std::max(memoryLimit, 0)) / 4 + reserveBytes;
    return status.ullAvailVirtual > taken ? status.ullAvailVirtual - taken : 0;
}

Image8 FilterImage(const veltane::host::FilterModule& loaded, JobInputs& inputs,
                   const SmoothOptions& options, int32_t memoryLimit, std::ostream& messages) {
    ImageRun run(loaded, inputs, options, memoryLimit);
    run.Run(nullptr);
    run.WarnAboutEntriesNotTaken(messages);
    return run.Output();
}

void RunBatchWorker(const BatchOptions& options, std::istream& jobs,
                    const std::function<void(const std::string& line)>& emit,
                    std::ostream& messages) {
    WorkerSetup setup = PrepareWorker(options, messages);
    const veltane::host::FilterModule loaded = LoadChosenModule(setup.module);
    // Once for the whole batch, before any image is held: what smooth offers on a fresh host.
    setup.memoryLimit = MemoryLimitFor(options.smooth);
    ImageMemory memory(options.imageMemory ? uint64_t(*options.imageMemory)
                                           : DefaultImageMemory(setup.memoryLimit));
    NoteBoard notes(messages);
    emit(ReadyLine());

    PipelineStages stages;
    stages.read = [&](ImageMemory& held) -> std::unique_ptr<PipelineJob> {
        std::string line;
        while (std::getline(jobs, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.find_first_not_of(" \t") == std::string::npos) {
                continue;
            }
            auto job = std::make_unique<BatchJob>();
            ReadJob(*job, line, setup, held);
            return job;
        }
        return nullptr;
    };
    stages.filter = [&](PipelineJob& base) {
        auto& job = static_cast<BatchJob&>(base);
        Attempt(job, [&] {
            const std::string lineStart = FailedLineStart(*job.input);
            crashLineStart = lineStart.c_str();
            struct Disarm {
                ~Disarm() { crashLineStart = nullptr; }
            } disarm;
            job.output =
                FilterImage(loaded, job.inputs, options.smooth, setup.memoryLimit, job.messages);
        });
    };
    stages.write = [&](PipelineJob& base) {
        auto& job = static_cast<BatchJob&>(base);
        WriteJob(job, setup, emit);
        notes.Show(job.messages.str());
    };
    SetCrashHandler(&EndOnModuleCrash);
    struct Restore {
        ~Restore() { SetCrashHandler(nullptr); }
    } restore;
    RunPipeline(stages, memory);
}

void WriteStandardOutput(const std::string& line) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t done = 0;
    while (done < line.size()) {
        DWORD put = 0;
        if (!WriteFile(out, line.data() + done, DWORD(line.size() - done), &put, nullptr) ||
            put == 0) {
            return; // nobody reads the lines any more; the jobs still finish
        }
        done += put;
    }
}
