// The batch command: one host process that loads the module once and smooths image after image,
// each in a session of its own, as a program that drives several of them asks.
//
//   krfhost batch [the smooth options but --dialog, --record, --display-dump, --times and
//                  --serve-log] [--image-memory BYTES]
//
// Once the module is loaded (and the action and the mask read), the worker writes
//   {"ready": true}
// on standard output; a module, action or mask that cannot be had is reported on standard error
// instead and the worker ends as smooth would (1, or 2 for a wrong command line). Then it reads
// jobs from standard input, one JSON object per line (UTF-8; blank lines are passed over):
//   {"input": "C:\\photos\\a.png", "output": "C:\\out\\a.jpg", "format": "jpg"}
// "format" (png, bmp, tga, jpg or pam) is optional: without it the output's extension chooses, as
// for smooth. For each job, in job order, one line is written and flushed as it is done:
//   {"input": "...", "ok": true, "megapixels": 2.0736, "seconds": 0.41}
//   {"input": "...", "ok": false, "reason": "cannot read C:\\photos\\b.png: truncated: ..."}
// "seconds" is the job's own time from the start of its read to its output in place (jobs
// overlap, so the times of a batch add up to more than it took); the reason is smooth's message
// without its "krfhost: " prefix, and the input is null for a line without one. A job that fails
// does not end the worker. Notes and warnings go to standard error, each text once.
//
// At the end of standard input the jobs in hand are finished and the worker ends with 0.
// SIGINT and SIGTERM end it at once with 130 and 143: outputs already written stay, the one being
// written goes with its temporary file. A crash of the module writes the job's failure line with
// the crash's reason (after the lines of the jobs before it) and ends the worker with 3: the
// module's state can no longer be trusted, and jobs after it got no line.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "host/core/FilterModule.h"
#include "host/program/CommandLine.h"
#include "host/program/ImageRun.h"

// The exit status after a crash of the module.
constexpr int moduleCrashedStatus = 3;

// The bytes one job may hold at its peak, from its header: the file's bytes, the decoded image,
// the session's filtered and output images, the output with its transparency and its encoding
// (four times the decoded pixels), and the session's two copies of a mask of the image's size.
uint64_t JobMemoryEstimate(int64_t width, int64_t height, int32_t channels, uint64_t fileBytes,
                           bool withMask);

// What images may hold by default: the address space the process has left, less what the module
// may take of `memoryLimit` for its buffers (a quarter) and a reserve for everything else.
uint64_t DefaultImageMemory(int32_t memoryLimit);

// The filter stage of one image: a session of its own over the inputs (the image moves into it)
// with the options' values, run as smooth runs it without the dialog; the output with the
// input's transparency. Throws JobError as smooth would fail.
veltane::host::Image8 FilterImage(const veltane::host::FilterModule& loaded, JobInputs& inputs,
                                  const SmoothOptions& options, int32_t memoryLimit,
                                  std::ostream& messages);

// Runs the worker over the jobs of `jobs`; every line goes to `emit` as it is done (the program
// writes it to standard output at once). Throws JobError when the module cannot be loaded or the
// action or mask cannot be read, before the ready line.
void RunBatchWorker(const BatchOptions& options, std::istream& jobs,
                    const std::function<void(const std::string& line)>& emit,
                    std::ostream& messages);

// Writes a line to standard output unbuffered, as the crash handler does.
void WriteStandardOutput(const std::string& line);
