// The dialog's control values and how they map to the run record's working parameters.
#pragma once

#include <cstdint>

#include "ui/PositionValues.h"

// Kept from one dialog to the next; rebuilt from the run record at every opening.
struct DialogState {
    int16_t radiusPosition;    // Radius in tenths: the Radius slider's position
    int16_t thresholdPosition; // Threshold in tenths
    int16_t qualityIndex;      // line of the Quality popup: 0 Low, 1 Medium, 2 High
    int16_t modeIndex;         // line of the Mode popup: 0 Normal, 1 Edge Only, 2 Overlay Edge
    int16_t radiusMinPosition;
    int16_t radiusMaxPosition;
    int16_t thresholdMinPosition;
    int16_t thresholdMaxPosition;
};

extern DialogState dialogState;

// The working parameters of currentGlobals from the dialog state; an index outside 0 to 2
// leaves its parameter alone.
void CommitDialogValues();
// The dialog state from the working parameters; a quality or mode it has no line for leaves its
// index alone.
void LoadDialogValues();
// Both sliders cover 0.1 to 100.0 in tenths.
void SetSliderBounds();
