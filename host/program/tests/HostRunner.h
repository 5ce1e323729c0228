// Runs krfhost.exe as a separate process, as a user would, and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct HostOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// krfhost.exe beside the test program, with the arguments given (UTF-8).
HostOutcome RunKrfhost(const std::vector<std::string>& arguments);
// The same with `input` as its standard input, which then ends.
HostOutcome RunKrfhostWithInput(const std::vector<std::string>& arguments,
                                const std::string& input);

// The folder of the test program, where krfhost.exe, the module and PLUGIN.dll are built.
std::filesystem::path BuiltProgramsFolder();
