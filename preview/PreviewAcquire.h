// The first half of a preview update: the unfiltered pixels of the view at the current zoom,
// asked of the host and copied into the preview buffers.
#pragma once

#include <cstdint>

#include <windows.h>

// Results of the preview's steps.
constexpr int16_t previewStepDone = 1;
constexpr int16_t previewStepFailed = 0;       // a status flag says why; the preview goes off
constexpr int16_t previewStepCancelled = -1;   // the host answered with its cancellation code
constexpr int16_t previewStepInterrupted = -2; // input came for the dialog: the work was given up

int16_t AcquirePreviewSource(HWND dialog);

// 100% and below: one request for the view at the reduction's sample step.
int16_t FetchSampledView(HWND dialog);
// Above 100%: one full-resolution request per image row, each row enlarged into M x M blocks.
int16_t FetchMagnifiedView(HWND dialog);

// The plane ranges of a preview request: the colour planes, with the layer's own planes after
// them when the layer carries any.
void SelectPreviewPlanes();

// Stores the host's answer to a preview request in the run record and says what it means:
// previewStepDone for 0; on -128 the Cancel button is sent its command; -108 marks memory
// short and any other code a host failure.
int16_t HandlePreviewAnswer(HWND dialog, int16_t answer);
