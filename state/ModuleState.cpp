/*
 * Holds the single zero-initialised state record that Module() hands out.
 */
#include "state/ModuleState.h"

namespace {

ModuleState moduleState{};

} // namespace

ModuleState& Module() {
    return moduleState;
}
