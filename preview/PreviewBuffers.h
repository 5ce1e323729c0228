// The preview's buffers: made once per dialog at the size every zoom level fits, released when
// the dialog ends or the preview goes off.
#pragma once

// Allocates the image buffer, its copy and the layer's planes with their copies, clearing the
// availability flag of whatever cannot be had. False when the image buffer itself cannot be
// had: then nothing is allocated.
bool AllocatePreviewBuffers();

// Frees every buffer and plane array, and the kept copy of a delivery, and sets them to null;
// the availability flags stay.
// Calling it again does nothing.
void ReleasePreviewBuffers();
