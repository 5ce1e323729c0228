// Radius and Threshold as the module's dialog would hand them over. Its sliders move in tenths
// and it stores a position as the tenths times 0.1 in single precision, which for some tenths
// (50.6, 0.9, ...) is not the single-precision value nearest to the decimal text. A value typed
// on the command line in whole tenths goes over as the dialog stores it, so that the same text
// filters the same with and without the dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The slider position of a decimal number text ("50.6", "50.60", "5.06e1"): its value in whole
// tenths when that is exact and from 1 to 1000; nothing for any other text ("50.65").
std::optional<int16_t> SliderPositionOfText(const std::string& text);

// What the dialog stores for a slider position: the position times 0.1, in single precision.
double DialogValueOfPosition(int16_t position);
