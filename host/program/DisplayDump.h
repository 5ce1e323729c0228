// --display-dump: every pixel map the display callback receives, written into a folder as
// display-NNNN.png (the colour planes as delivered) with one line per call in display.tsv:
// call number, destination x, y, width, height and the number of colour planes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/core/DisplayCapture.h"

class DisplayDump {
public:
    // Creates the folder when it is missing and starts display.tsv; throws JobError when the
    // folder cannot be made or the list cannot be written.
    DisplayDump(const std::filesystem::path& folder, std::string name);

    // Runs inside the module's callback, so it throws nothing: the first failure is kept and
    // nothing more is written after it.
    void Record(const veltane::host::CapturedDisplay& display) noexcept;

    // Closes the list; throws JobError with the first failure, if any.
    void Finish();

    int32_t Calls() const { return calls_; }
    static std::string PictureName(int32_t call); // "display-0001.png"

private:
    std::filesystem::path folder_;
    std::string name_;
    std::ofstream list_;
    int32_t calls_ = 0;
    std::optional<std::string> failure_;
};
