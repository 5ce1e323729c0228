/*
 * Takes the seam's word sleep and wake only together, so sleeper and waker match.
 */
#include "engine/WaitSignal.h"

#include "engine/EngineSeam.h"

WordWaits WordWaitsOf(const EngineSeam* seam) {
    if (seam->waitOnWord == nullptr || seam->wakeWord == nullptr) {
        return WordWaits{nullptr, nullptr, nullptr};
    }
    return WordWaits{seam->waitOnWord, seam->wakeWord, seam->context};
}
