// The reference host's display callback at work: a captured pixel map, composed for the screen,
// drawn into a device context with its top-left pixel at the given row and column.
#pragma once

#include "host/core/DisplayCapture.h"

namespace veltane::host {

// Draws nothing for an empty capture or a null device context. False when drawing failed.
bool PaintDisplay(const CapturedDisplay& display, void* deviceContext);

} // namespace veltane::host
