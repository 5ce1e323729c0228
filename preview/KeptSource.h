// What the preview keeps of the host's full-resolution delivery between changes of a value
// while the view stays put. The host's request cannot be stopped once made, and the module may
// go on using what it delivered until its next request: so those changes filter the delivery
// again and ask the host for nothing. Any request of the preview gives the delivery up.
#pragma once

#include "state/PreviewState.h"

struct HostFilterRecord;

// A delivery is kept for the current view, zoom and filtered region.
bool KeptSourceServes();

// Keeps the delivery for filterInView, and a copy of the preview's buffers as the fetch left
// them, when that copy fits in what the host's memory limit leaves beside the module's buffer
// budget and the utility library has the block; otherwise keeps nothing. Called right after the
// request, before the buffers change.
void KeepSource(const HostFilterRecord* record, const FilterPixels& delivered);

// The kept delivery: the host's source, its destination for the engine to write, the mask.
FilterPixels KeptPixels();

// The preview's buffers back as the fetch of the kept view left them.
void RestoreUnfilteredView();

// Frees the copy and forgets the delivery: before any request of the preview, when the view
// changes and when the dialog ends.
void ReleaseKeptSource();
