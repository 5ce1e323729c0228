// The progress bar on standard error, driven by the module's progress reports.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// One line of the bar after band `done` (from 0) of `total` finished.
std::string RenderProgress(int32_t done, int32_t total, int32_t barWidth);

class ProgressBar {
public:
    explicit ProgressBar(std::ostream& out, int32_t barWidth = 40) : out_(out), width_(barWidth) {}
    ~ProgressBar() { End(); }

    // Redraws the line when what it shows changed.
    void Report(int32_t done, int32_t total);
    // Ends the line, if one was drawn.
    void End();

private:
    std::ostream& out_;
    int32_t width_;
    std::string shown_;
};
