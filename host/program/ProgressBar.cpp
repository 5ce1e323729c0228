#include "host/program/ProgressBar.h"

#include <algorithm>

std::string RenderProgress(int32_t done, int32_t total, int32_t barWidth) {
    // Reports are out of the host's hands: a count of 0 or less, or an index past the end,
    // still draws a sensible bar.
    const int64_t count = std::max<int32_t>(total, 1);
    const int64_t finished = std::clamp<int64_t>(static_cast<int64_t>(done) + 1, 0, count);
    const int64_t filled = finished * barWidth / count;
    const int64_t percent = finished * 100 / count;
    std::string line = "\rsmoothing [";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(barWidth - filled), '.');
    line += "] ";
    const std::string number = std::to_string(percent);
    line.append(3 - std::min<size_t>(number.size(), 3), ' ');
    line += number + "%";
    return line;
}

void ProgressBar::Report(int32_t done, int32_t total) {
    const std::string line = RenderProgress(done, total, width_);
    if (line != shown_) {
        out_ << line << std::flush;
        shown_ = line;
    }
}

void ProgressBar::End() {
    if (!shown_.empty()) {
        out_ << "\n" << std::flush;
        shown_.clear();
    }
}
