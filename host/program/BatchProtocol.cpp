/*
 * Translates between the batch worker's lines and its job records. ParseJobLine turns one input
 * line into a request, and the other functions build the answers, each a single JSON object ended
 * by a newline. A failure line can be made in one go with FailedLine, or in two parts for a crash:
 * FailedLineStart prepares the text ahead of time and FailedLineEnd adds the reason in a caller's
 * buffer. Both ways must keep the same fields and spelling.
 */
#include "host/program/BatchProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "host/program/JobError.h"

using Json = nlohmann::ordered_json;

namespace {

// Text as a JSON string; bytes that are not UTF-8 (a path never holds them) become U+FFFD.
std::string Quoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Number(double value) {
    return Json(value).dump();
}

// A job names its format as the extension of a file written in it, in lower case.
std::optional<ImageFormat> FormatNamed(const std::string& name) {
    // all_of is true for an empty range, so the empty name needs its own test. Letters only keeps
    // dots and slashes out of the file name made below.
    if (name.empty() || !std::all_of(name.begin(), name.end(),
                                     [](char letter) { return letter >= 'a' && letter <= 'z'; })) {
        return std::nullopt;
    }
    return OutputFormatOf("output." + name);
}

std::string Field(const Json& job, const char* name) {
    const auto found = job.find(name);
    if (found == job.end() || !found->is_string() || found->get<std::string>().empty()) {
        throw JobError(std::string("the job has no \"") + name + "\" file name");
    }
    return found->get<std::string>();
}

} // namespace

BatchJobRequest ParseJobLine(std::string_view line, std::optional<std::string>& input) {
    // With exceptions turned off, bad syntax comes back as a discarded value.
    const Json job = Json::parse(line, nullptr, false);
    if (job.is_discarded() || !job.is_object()) {
        throw JobError("the job is not a JSON object on one line");
    }
    // Stored before Field can throw, so a line with an input but no output still gets a failure
    // line naming that input.
    if (const auto found = job.find("input"); found != job.end() && found->is_string()) {
        input = found->get<std::string>();
    }
    BatchJobRequest request;
    request.input = Field(job, "input");
    request.output = Field(job, "output");
    if (const auto found = job.find("format"); found != job.end()) {
        const std::optional<ImageFormat> format =
            found->is_string() ? FormatNamed(found->get<std::string>()) : std::nullopt;
        if (!format) {
            throw JobError("the job's \"format\" must be png, bmp, tga, jpg or pam, not " +
                           found->dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        request.format = format;
    }
    return request;
}

std::string ReadyLine() {
    return "{\"ready\": true}\n";
}

std::string DoneLine(const std::string& input, double megapixels, double seconds) {
    return "{\"input\": " + Quoted(input) +
           ", \"ok\": true, \"megapixels\": " + Number(megapixels) +
           ", \"seconds\": " + Number(seconds) + "}\n";
}

std::string FailedLine(const std::optional<std::string>& input, const std::string& reason) {
    return "{\"input\": " + (input ? Quoted(*input) : std::string("null")) +
           ", \"ok\": false, \"reason\": " + Quoted(reason) + "}\n";
}

std::string FailedLineStart(const std::string& input) {
    return "{\"input\": " + Quoted(input) + ", \"ok\": false, \"reason\": \"";
}

size_t FailedLineEnd(char* out, size_t size, const char* reason) {
    static const char ending[] = "\"}\n";
    size_t length = 0;
    const auto put = [&](const char* text, size_t count) {
        // Each piece goes in whole or not at all, so no escape is cut in half, and the 4 bytes of
        // ending, its null included, stay reserved. With a size of 10, at most 6 bytes of reason
        // fit.
        if (length + count + sizeof ending <= size) {
            memcpy(out + length, text, count);
            length += count;
            return true;
        }
        return false;
    };
    for (const char* at = reason; *at != '\0'; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        char escaped[8];
        if (c == '"' || c == '\\') {
            escaped[0] = '\\';
            escaped[1] = char(c);
            if (!put(escaped, 2)) {
                break;
            }
        } else if (c < 0x20 || c >= 0x80) {
            // The reason is the host's own ASCII text but for the module's entry name; bytes of
            // another encoding would make the line unreadable as UTF-8.
            snprintf(escaped, sizeof escaped, "\\u%04x", c < 0x20 ? c : 0xfffd);
            if (!put(escaped, 6)) {
                break;
            }
        } else if (!put(reinterpret_cast<const char*>(&c), 1)) {
            break;
        }
    }
    // Copies the terminating null too but leaves it out of the returned length: the reason a"b
    // takes 4 bytes escaped, and 7 is returned.
    memcpy(out + length, ending, sizeof ending);
    return length + sizeof ending - 1;
}
