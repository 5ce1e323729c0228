// The program's command line: which command, and the options of a smoothing job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/program/PlaneKinds.h"

// A rectangle of the image: top, left, bottom, right; bottom and right exclusive.
struct AreaRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    bool operator==(const AreaRect&) const = default;
};

// --fail-advance-state N[:CODE]: the module's nth advance-state request answers the code.
struct RequestFault {
    int32_t request = 0;
    int16_t code = -1;

    bool operator==(const RequestFault&) const = default;
};

// The options that make the host a difficult one for the module; all absent: an ordinary host.
struct DifficultHostOptions {
    std::optional<int32_t> failAllocationsAfter; // the utility library's first N succeed
    std::optional<int32_t> rowPadding;           // bytes after each delivered row, 0 to 4096
    std::optional<int32_t> misalign;             // bytes past a 64-byte boundary, 0 to 63
    std::optional<int32_t> maxRequest;           // the most bytes one request may need
    std::optional<RequestFault> failAdvanceState;
    std::optional<std::string> serveLog; // one line per request served
    std::optional<int32_t> failDisplay;  // the nth display call fails

    bool operator==(const DifficultHostOptions&) const = default;
};

// What the user asked for on the command line; everything optional keeps the module's value.
struct SmoothOptions {
    std::string input;
    std::string output;
    std::optional<double> radius;
    std::optional<double> threshold;
    std::optional<int16_t> quality; // sweeps per pass: 5, 15 or 40
    std::optional<int16_t> mode;    // 0 normal, 1 edge only, 2 overlay edge
    std::optional<AreaRect> rect;
    std::optional<std::string> mask;
    // What the input's planes are; absent: as the file says (its PAM tuple type, or its count).
    std::optional<PlaneKind> planes;
    std::optional<int32_t> memory;
    std::optional<int32_t> threads;   // the engine's threads; absent: every processor
    std::optional<std::string> times; // where the command's times go (RunTimes.h)
    std::optional<std::string> record;
    std::optional<std::string> action;
    std::optional<std::string> modulesFolder;
    std::optional<std::string> module;
    // A folder that receives every pixel map the preview displays (a dialog run's).
    std::optional<std::string> displayDump;
    bool dialog = false; // show the module's dialog, opening with the values given
    DifficultHostOptions difficult;

    bool operator==(const SmoothOptions&) const = default;
};

// The batch worker: the smooth options every job shares (no input, output, dialog, record,
// display dump, times or serve log) and the memory its images may hold together.
struct BatchOptions {
    SmoothOptions smooth;
    std::optional<int32_t> imageMemory; // absent: the address space left (BatchWorker.h)
};

struct ModulesOptions {
    std::optional<std::string> modulesFolder;
};

// The desktop program: the image to open, where the filter modules are, the memory offered.
struct GuiOptions {
    std::optional<std::string> image;
    std::optional<std::string> modulesFolder;
    std::optional<int32_t> memory;
};

// The about command: which module's about box.
struct AboutOptions {
    std::optional<std::string> modulesFolder;
    std::optional<std::string> module;
};

enum class CommandKind { help, smooth, batch, modules, about, pathOptions, gui };

struct CommandLine {
    CommandKind kind = CommandKind::help;
    SmoothOptions smooth;
    BatchOptions batch;
    ModulesOptions modules;
    AboutOptions about;
    GuiOptions gui;
};

// Parses the arguments after the program name (UTF-8). Throws UsageError with a message that
// names the offending argument.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Value parsers shared with the tests; each throws UsageError naming the option.
// A --radius or --threshold value: whole tenths as the dialog stores them, others as typed.
double ParseParameterValue(const std::string& option, const std::string& text);
int16_t ParseQuality(const std::string& text);
int16_t ParseMode(const std::string& text);
PlaneKind ParsePlanes(const std::string& text);
AreaRect ParseRect(const std::string& text);
int32_t ParseMemory(const std::string& text);
int32_t ParseThreads(const std::string& text);
// A whole number from `smallest` to `largest`, for the option named.
int32_t ParseCount(const std::string& option, const std::string& text, int32_t smallest,
                   int32_t largest);
// A number of bytes with an optional K, M or G, from 1 to 2147483647, for the option named.
int32_t ParseBytes(const std::string& option, const std::string& text);
RequestFault ParseRequestFault(const std::string& text);

// What an option's value is: the name of a file or folder, a plain value, or none (a switch).
enum class OptionValueKind { path, value, flag };

// The path-options command's table, for scripts that hand the program file names from another
// system: one line per option, "--name path", "--name value" or "--name flag" (no value), sorted
// by name. Every word that is not an option or an option's value is a file name.
std::string OptionKindsText();

// The usage text printed by the help command and after a usage error.
std::string UsageText();
