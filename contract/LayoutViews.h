// The views that the utility library's layout language names, and the dialog item each one
// becomes: a layout writes `view: tkOKButton`, the dialog's code finds item 1. Portable.
#pragma once

#include <cstdint>

constexpr int32_t okButtonView = 1;        // tkOKButton
constexpr int32_t cancelButtonView = 2;    // tkCancelButton
constexpr int32_t previewControlView = 95; // tkPreviewControl
constexpr int32_t zoomLevelTextView = 96;  // tkZoomLevelText
constexpr int32_t zoomOutButtonView = 97;  // tkZoomOutButton
constexpr int32_t zoomInButtonView = 98;   // tkZoomInButton
