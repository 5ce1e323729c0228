/*
 * Keeps one current image and moves whole images between it and two stacks, so undo and redo never
 * copy pixels or rerun a filter. Each image state carries a revision number, and comparing that
 * with the saved one tells whether there are unsaved changes.
 */
#include "host/desktop/DesktopDocument.h"

#include <algorithm>
#include <utility>

void DesktopDocument::Open(veltane::host::Image8 image, std::filesystem::path file) {
    // Describing comes first because it can throw: the old document is then still untouched.
    description_ = DescribeImage(image);
    image_ = std::move(image);
    file_ = std::move(file);
    undo_.clear();
    redo_.clear();
    selection_.reset();
    // Numbers come from a counter that never goes back. Open gives 1, a filter run 2; Undo
    // restores 1, which equals the saved revision again, and the next run gets 3.
    revision_ = ++lastRevision_;
    savedRevision_ = revision_;
}

void DesktopDocument::Replace(veltane::host::Image8 image) {
    undo_.push_back(Version{std::move(image_), revision_});
    redo_.clear();
    image_ = std::move(image);
    revision_ = ++lastRevision_;
    ForgetOldestBeyondLimits();
}

void DesktopDocument::ForgetOldestBeyondLimits() {
    size_t bytes = 0;
    for (const Version& version : undo_) {
        bytes += version.image.pixels.size();
    }
    // The size test keeps the newest entry even when it alone exceeds the byte limit.
    while (undo_.size() > 1 && (undo_.size() > undoDepth || bytes > historyBytes_)) {
        bytes -= undo_.front().image.pixels.size();
        undo_.pop_front();
    }
}

void DesktopDocument::Undo() {
    if (undo_.empty()) {
        return;
    }
    redo_.push_back(Version{std::move(image_), revision_});
    image_ = std::move(undo_.back().image);
    revision_ = undo_.back().revision;
    undo_.pop_back();
}

void DesktopDocument::Redo() {
    if (redo_.empty()) {
        return;
    }
    undo_.push_back(Version{std::move(image_), revision_});
    image_ = std::move(redo_.back().image);
    revision_ = redo_.back().revision;
    redo_.pop_back();
}

void DesktopDocument::MarkSaved(std::filesystem::path file) {
    file_ = std::move(file);
    savedRevision_ = revision_;
}

void DesktopDocument::Select(AreaRect rect) {
    // In a 100 by 100 image, top -5 and bottom 250 become 0 and 100.
    const AreaRect clipped{std::max(rect.top, 0), std::max(rect.left, 0),
                           std::min(rect.bottom, image_.height),
                           std::min(rect.right, image_.width)};
    if (clipped.bottom <= clipped.top || clipped.right <= clipped.left) {
        selection_.reset();
        return;
    }
    selection_ = clipped;
}

void DesktopDocument::SelectAll() {
    Select(AreaRect{0, 0, image_.height, image_.width});
}

AreaRect DesktopDocument::FilterArea() const {
    return selection_.value_or(AreaRect{0, 0, image_.height, image_.width});
}

std::wstring DocumentTitle(const DesktopDocument& document) {
    if (!document.HasImage()) {
        return L"krfhost";
    }
    const std::wstring name =
        document.File().empty() ? L"Untitled" : document.File().filename().wstring();
    return (document.IsModified() ? L"*" : L"") + name + L" - krfhost";
}
