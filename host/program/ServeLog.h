// --serve-log: one line per request the host was asked to serve, as a tab-separated list after
// a header line: the request's number (the module's advance-state calls counted from 1; "start"
// and "continue" for the host's own deliveries after those calls), the source, destination and
// mask rectangles (top,left,bottom,right; "-" for a mask not asked for) with their planes
// (first-last), the host's result, and for each buffer delivered its row stride and its address
// modulo 64 ("-" for none). Written as the run goes, so that a failed run keeps what it served.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/core/SessionObserver.h"

class ServeLog final : public veltane::host::SessionObserver {
public:
    // Starts the file with its header; throws JobError when it cannot be written.
    ServeLog(const std::filesystem::path& path, std::string name);

    // Runs inside the module's callback, so it throws nothing: the first failure is kept and
    // nothing more is written after it.
    void RequestServed(const veltane::host::RegionRequest& request,
                       const veltane::host::ServedRegions* served) override;

    // Closes the file; throws JobError with the first failure, if any.
    void Finish();

    // The line a request makes, without its line end.
    static std::string LineOf(const veltane::host::RegionRequest& request,
                              const veltane::host::ServedRegions* served);
    static const char* Header();

private:
    std::string name_;
    std::ofstream file_;
    std::optional<std::string> failure_;
};
