/*
 * Wraps the system's file dialogs and turns their answers into paths, with null for no choice. A
 * save name passes through a last step that gives it an extension the host can write, because the
 * format follows from the name.
 */
#include "host/desktop/FileDialogs.h"

#include <commdlg.h>

#include <array>
#include <string>
#include <vector>

#include "host/program/ImageCodec.h"
#include "host/program/TextEncoding.h"

namespace {

// Filter lists are pairs of zero-terminated strings ending in an empty one.
constexpr wchar_t openTypes[] = L"Images (PNG, BMP, TGA, JPEG, PBM, PGM, PPM, PAM)\0"
                                L"*.png;*.bmp;*.tga;*.jpg;*.jpeg;*.pbm;*.pgm;*.ppm;*.pnm;*.pam\0"
                                L"All files\0*.*\0";
// The order is shared by saveExtensions and by the type numbers in AskImageToSave; a new type has
// to go into all three at the same place.
constexpr wchar_t saveTypes[] = L"PNG image (*.png)\0*.png\0"
                                L"BMP image (*.bmp)\0*.bmp\0"
                                L"TGA image (*.tga)\0*.tga\0"
                                L"JPEG image, without alpha (*.jpg)\0*.jpg;*.jpeg\0";
constexpr std::array<const wchar_t*, 4> saveExtensions{L".png", L".bmp", L".tga", L".jpg"};

// In characters, terminator included; the buffers live on the heap because of this size.
constexpr DWORD nameCapacity = 32768;

} // namespace

std::optional<std::filesystem::path> AskImageToOpen(HWND owner) {
    // The zeros also make the starting name empty, which the dialog would otherwise read from the
    // buffer.
    std::vector<wchar_t> name(nameCapacity, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = openTypes;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = nameCapacity;
    dialog.lpstrTitle = L"Open Image";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // False covers a cancel and a dialog error alike; both count as no choice.
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return std::filesystem::path(name.data());
}

std::optional<std::filesystem::path> AskImageToSave(HWND owner,
                                                    const std::filesystem::path& suggested) {
    std::vector<wchar_t> name(nameCapacity, L'\0');
    const std::wstring start = suggested.filename().wstring();
    // At most nameCapacity - 1 characters are copied, so the last zero stays as the terminator.
    start.copy(name.data(), std::min<size_t>(start.size(), nameCapacity - 1));
    const std::wstring folder = suggested.parent_path().wstring();
    // A suggested name without a writable extension starts on PNG; a .tga name starts on type 3.
    DWORD typeIndex = 1;
    if (const auto format = OutputFormatOf(Utf8FromPath(suggested))) {
        typeIndex = DWORD(*format == ImageFormat::png   ? 1
                          : *format == ImageFormat::bmp ? 2
                          : *format == ImageFormat::tga ? 3
                                                        : 4);
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = saveTypes;
    dialog.nFilterIndex = typeIndex;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = nameCapacity;
    // The dialog gets a pointer into folder, so that string has to live until the call returns.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = L"Save Image As";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    // On return nFilterIndex holds the type the user picked, not the one set above.
    return WithWritableExtension(std::filesystem::path(name.data()), dialog.nFilterIndex);
}

std::filesystem::path WithWritableExtension(const std::filesystem::path& chosen, DWORD typeIndex) {
    if (OutputFormatOf(Utf8FromPath(chosen))) {
        return chosen;
    }
    // An index outside 1 to 4 falls back to PNG.
    const size_t index = typeIndex >= 1 && typeIndex <= saveExtensions.size() ? typeIndex - 1 : 0;
    std::filesystem::path named = chosen;
    // Appends instead of replacing what follows the last dot: "photo" with type 4 becomes
    // "photo.jpg", and "scan.v2" with type 2 becomes "scan.v2.bmp".
    named += saveExtensions[index];
    return named;
}
