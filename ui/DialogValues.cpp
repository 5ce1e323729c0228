/*
 * Copies parameters between the run record and dialogState, which holds slider positions and popup
 * lines instead of values. LoadDialogValues fills the state and CommitDialogValues writes it back;
 * both go through currentGlobals, so it must point at a record before either runs.
 */
#include "ui/DialogValues.h"

#include "contract/Vocabulary.h"
#include "state/FilterGlobals.h"

DialogState dialogState{};

namespace {

constexpr int16_t smallestPosition = 1;
constexpr int16_t largestPosition = 1000;

constexpr int16_t qualityOfIndex[] = {smoothQualityLow, smoothQualityMedium, smoothQualityHigh};

} // namespace

void CommitDialogValues() {
    currentGlobals->radius = ValueOfPosition(dialogState.radiusPosition);
    currentGlobals->threshold = ValueOfPosition(dialogState.thresholdPosition);
    if (dialogState.qualityIndex >= 0 && dialogState.qualityIndex <= 2) {
        currentGlobals->quality = qualityOfIndex[dialogState.qualityIndex];
    }
    if (dialogState.modeIndex >= 0 && dialogState.modeIndex <= 2) {
        // Mode needs no table, since its popup line is itself the stored value.
        currentGlobals->mode = dialogState.modeIndex;
    }
}

void LoadDialogValues() {
    dialogState.radiusPosition = PositionOfValue(currentGlobals->radius);
    dialogState.thresholdPosition = PositionOfValue(currentGlobals->threshold);
    for (int16_t index = 0; index <= 2; ++index) {
        if (currentGlobals->quality == qualityOfIndex[index]) {
            dialogState.qualityIndex = index;
        }
    }
    if (currentGlobals->mode >= 0 && currentGlobals->mode <= 2) {
        dialogState.modeIndex = currentGlobals->mode;
    }
}

void SetSliderBounds() {
    dialogState.radiusMinPosition = smallestPosition;
    dialogState.radiusMaxPosition = largestPosition;
    dialogState.thresholdMinPosition = smallestPosition;
    dialogState.thresholdMaxPosition = largestPosition;
}
