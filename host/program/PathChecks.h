// File names as Windows will take them. Windows quietly alters some names (a trailing dot or
// blank is dropped, so "keep.png." names keep.png), takes others for devices ("aux.png" is the
// AUX device) and matches names without regard to case (with keep.png present, "KEEP.png" names
// keep.png): such names would read or overwrite a file other than the one named, so they are
// refused before anything is opened.
#pragma once

#include <optional>
#include <string>

// Why Windows would not take `name` as written, or null when it would. Every part of the path is
// checked, folders included.
std::optional<std::string> AlteredNameReason(const std::string& name);

// Throws JobError for a name that Windows would alter.
void RequireUnalteredName(const std::string& name);

// Why writing `name` would reach a file or folder that exists under another spelling (a name that
// differs only in case, or another name Windows gives an entry), or null when every part of the
// path that exists is spelled as it is on disk. The parts after the first missing one are made
// under the names given, so they are not asked about.
std::optional<std::string> OtherSpellingReason(const std::string& name);

// Throws JobError for a name that Windows would alter or that reaches an entry spelled otherwise:
// a file written under it would replace another file, or land in another folder.
void RequireOwnSpelling(const std::string& name);

// True when both names reach the same file: the same file on disk when both exist (however they
// are spelled), otherwise the same full path regardless of letter case.
bool SameFile(const std::string& first, const std::string& second);
