// The image the main window shows and edits: where it came from, the filter runs that can be
// undone and redone, whether it has changes that no file holds, and the selection.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "host/core/HostImage.h"
#include "host/program/CommandLine.h"
#include "host/program/ImageMapping.h"

// The most filter runs that Undo reaches back, and the most bytes the images kept for Undo and
// Redo may take together (the host is a 32-bit process); older runs are forgotten first, but
// the last one can always be undone.
constexpr size_t undoDepth = 20;
constexpr size_t undoBytes = size_t(512) << 20;

class DesktopDocument {
public:
    explicit DesktopDocument(size_t historyBytes = undoBytes) : historyBytes_(historyBytes) {}

    bool HasImage() const { return image_.width > 0; }
    const veltane::host::Image8& Image() const { return image_; }
    // Its mode, colour planes and transparency, as the host describes it to a module.
    const ImageDescription& Description() const { return description_; }
    // The file the image was opened from or last saved to; empty before that.
    const std::filesystem::path& File() const { return file_; }

    // A newly opened image: no history, no selection, nothing unsaved.
    // Throws JobError for an image the host cannot describe.
    void Open(veltane::host::Image8 image, std::filesystem::path file);
    // The result of a filter run replaces the image; Undo brings the old one back.
    void Replace(veltane::host::Image8 image);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();

    // Changes since the image was opened or saved; undoing back to that state clears it.
    bool IsModified() const { return revision_ != savedRevision_; }
    void MarkSaved(std::filesystem::path file);

    // The selection, always inside the image and never empty; absent: nothing selected.
    const std::optional<AreaRect>& Selection() const { return selection_; }
    // Clipped to the image; a rectangle that leaves nothing deselects.
    void Select(AreaRect rect);
    void SelectAll();
    void Deselect() { selection_.reset(); }
    // What a filter run works on: the selection, else the whole image.
    AreaRect FilterArea() const;

private:
    struct Version {
        veltane::host::Image8 image;
        uint64_t revision = 0;
    };

    void ForgetOldestBeyondLimits();

    veltane::host::Image8 image_;
    ImageDescription description_;
    std::filesystem::path file_;
    uint64_t revision_ = 0;
    uint64_t savedRevision_ = 0;
    uint64_t lastRevision_ = 0;
    std::deque<Version> undo_;
    std::deque<Version> redo_;
    std::optional<AreaRect> selection_;
    size_t historyBytes_;
};

// The window title: "*name - krfhost" while there are unsaved changes, "krfhost" without image.
std::wstring DocumentTitle(const DesktopDocument& document);
