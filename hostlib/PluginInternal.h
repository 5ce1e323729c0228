// Shared inside PLUGIN.dll only: the reset hooks of each service's test state.
#pragma once

void ResetMemoryTestState();
void ResetDialogLayerTestState();
void ResetTickTestState();
void ResetExpressDialogTestState();
void ResetSliderTestState();
