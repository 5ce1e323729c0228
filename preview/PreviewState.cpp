#include "preview/PreviewState.h"

PreviewState previewState = {
    .previewEnabled = true,
    .previewMemoryShort = false,
    .previewPlanes = 0,
};
