// File names as Windows will take them. Windows quietly alters some names (a trailing dot or
// blank is dropped, so "keep.png." names keep.png) and takes others for devices ("aux.png" is the
// AUX device): such names would read or overwrite a file other than the one named, so they are
// refused before anything is opened.
#pragma once

#include <optional>
#include <string>

// Why Windows would not take `name` as written, or null when it would. Every part of the path is
// checked, folders included.
std::optional<std::string> AlteredNameReason(const std::string& name);

// Throws JobError for a name that Windows would alter.
void RequireUnalteredName(const std::string& name);

// True when both names reach the same file: the same file on disk when both exist (however they
// are spelled), otherwise the same full path regardless of letter case.
bool SameFile(const std::string& first, const std::string& second);
