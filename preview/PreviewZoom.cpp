#include "preview/PreviewZoom.h"

#include "preview/PreviewState.h"

// The zoom levels arrive with the live preview; until then a zoom only asks the next paint to
// show the view again.
void ZoomIn(HWND) {
    if (previewState.previewEnabled) {
        previewState.needsUpdate = true;
    }
}

void ZoomOut(HWND) {
    if (previewState.previewEnabled) {
        previewState.needsUpdate = true;
    }
}
