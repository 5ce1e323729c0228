// The system's Open and Save As dialogs for images, offering the formats the host reads and
// writes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

// The file chosen, or null when the user cancelled.
std::optional<std::filesystem::path> AskImageToOpen(HWND owner);
std::optional<std::filesystem::path> AskImageToSave(HWND owner,
                                                    const std::filesystem::path& suggested);

// The Save As dialog's types, 1-based as the dialog counts them: PNG, BMP, TGA, JPEG.
// The name as chosen when its extension is one the host writes, else with the extension of the
// chosen type added.
std::filesystem::path WithWritableExtension(const std::filesystem::path& chosen, DWORD typeIndex);
