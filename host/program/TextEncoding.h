// UTF-8 inside the program, UTF-16 towards Windows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

// The program's arguments after its name, from the process's UTF-16 command line.
std::vector<std::string> ProgramArguments();
