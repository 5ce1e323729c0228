// The dialog layer's set-up and tear-down. Our library keeps no dialog state between the two
// calls; it counts them so that tests can check the module's pairing.
#include <mutex>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

// The lock guards all the other fields; each function below takes it before it touches them.
struct DialogLayerState {
    std::mutex lock;
    // Stays in force for every later initialization until a test sets another value or resets the
    // state.
    int16_t initResult = 0;
    int32_t inits = 0;
    int32_t deinits = 0;
    void* lastInitHostServices = nullptr;
    void* lastDeinitHostServices = nullptr;
};

// Built at the first call, so no caller depends on the order in which the library's static objects
// are constructed.
DialogLayerState& State() {
    static DialogLayerState state;
    return state;
}

} // namespace

extern "C" {

// The call is counted and its pointer kept even when the preset result reports an error, so tests
// also see failed attempts.
int16_t HOST_CALL InitializePIExpressDialogs(void* hostServices) {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    ++state.inits;
    state.lastInitHostServices = hostServices;
    return state.initResult;
}

void HOST_CALL DeinitializePIExpressDialogs(void* hostServices) {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    ++state.deinits;
    state.lastDeinitHostServices = hostServices;
}

void HOST_CALL PluginTestSetDialogLayerResult(int16_t result) {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    state.initResult = result;
}

// A null output pointer skips that value. The pointer reported here is the one from the last
// initialization; the tear-down's own is read through PluginTestLastDeinitHostServices, so a test
// can compare the two.
void HOST_CALL PluginTestDialogLayerCounts(int32_t* inits, int32_t* deinits,
                                           void** lastHostServices) {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    if (inits != nullptr) {
        *inits = state.inits;
    }
    if (deinits != nullptr) {
        *deinits = state.deinits;
    }
    if (lastHostServices != nullptr) {
        *lastHostServices = state.lastInitHostServices;
    }
}

void* HOST_CALL PluginTestLastDeinitHostServices() {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    return state.lastDeinitHostServices;
}
}

// Clears the preset result along with the counts, so one test's simulated failure can't reach the
// next.
void ResetDialogLayerTestState() {
    DialogLayerState& state = State();
    std::lock_guard guard(state.lock);
    state.initResult = 0;
    state.inits = 0;
    state.deinits = 0;
    state.lastInitHostServices = nullptr;
    state.lastDeinitHostServices = nullptr;
}
