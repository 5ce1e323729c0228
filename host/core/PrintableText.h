// Text that a file gave the host (a module's names, an action file's keys, bytes a parser quotes),
// as the host prints it to a terminal, a message or a menu.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltane::host {

// The text with every control character (C0, DEL and C1), every character that reorders the text
// around it (the bidirectional embeddings, overrides and isolates) and every byte that is not part
// of well-formed UTF-8 written as an escape: \t, \n, \r, \xNN for a byte, \uNNNN for a character.
// A backslash is doubled, so that an escape in the output always stands for what it names. Such
// text can then neither drive the terminal (set its title, clear it, move the cursor), nor start
// a line of its own, nor disguise what follows it.
std::string PrintableText(std::string_view text);

// The file's name without its folder, in UTF-8 and printable: how the host's messages name a file
// it found or was given by a caller that has no name of the user's for it.
std::string ShownFileName(const std::filesystem::path& file);

} // namespace veltane::host
