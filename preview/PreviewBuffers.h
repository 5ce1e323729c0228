// The preview's buffers: allocated once per dialog, released whenever the dialog ends.
#pragma once

// Frees every buffer of the preview with the utility library and leaves the fields null.
void ReleasePreviewBuffers();
