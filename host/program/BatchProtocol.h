// The lines the batch worker reads and writes (BatchWorker.h describes the exchange).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/program/ImageCodec.h"

// One job: the image to read, the file to write and, when the line names one, the format to
// write it in (else the output's extension chooses, as for smooth).
struct BatchJobRequest {
    std::string input;
    std::string output;
    std::optional<ImageFormat> format;
};

// The job of one line of standard input. Throws JobError for a line that is not a JSON object
// with "input" and "output" strings and an optional "format" of png, bmp, tga or jpg (jpeg);
// `input` then keeps the line's input when it could be read, for the failure's line.
BatchJobRequest ParseJobLine(std::string_view line, std::optional<std::string>& input);

// {"ready": true}
std::string ReadyLine();
// {"input": ..., "ok": true, "megapixels": ..., "seconds": ...}
std::string DoneLine(const std::string& input, double megapixels, double seconds);
// {"input": ..., "ok": false, "reason": ...}; a null input when the line named none.
std::string FailedLine(const std::optional<std::string>& input, const std::string& reason);

// The start of the failure line of a job, up to the reason's opening quote, for a crash handler
// that has only the reason left to add.
std::string FailedLineStart(const std::string& input);
// The rest of that line: the reason escaped as the inside of a JSON string (cut to fit) and the
// line's closing, into `out` of `size` bytes (at least 4) without allocating. Returns the length.
size_t FailedLineEnd(char* out, size_t size, const char* reason);
