// The memory the preview needs on top of the filter's own budget.
#pragma once

struct FilterGlobals;

// Raises bufferBudget by what the preview's buffers take, halving the raise once for a layer
// that does not fit, and switches the preview off when memory or the host's callbacks are
// lacking.
void ReservePreviewMemory(FilterGlobals* globals);
