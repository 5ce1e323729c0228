// The items of the parameter dialog, as the utility library numbers them from layout 16500.
#pragma once

#include <cstdint>

#include <windows.h>

constexpr int32_t parameterDialogLayout = 16500;
constexpr int32_t aboutBoxLayout = 16000;

constexpr int okItem = 1;
constexpr int cancelItem = 2;
constexpr int previewControlItem = 95;
constexpr int zoomLevelTextItem = 96;
constexpr int zoomOutItem = 97;
constexpr int zoomInItem = 98;
constexpr int radiusFieldItem = 1001;
constexpr int radiusSliderItem = 1002;
constexpr int thresholdFieldItem = 1003;
constexpr int thresholdSliderItem = 1004;
constexpr int qualityPopupItem = 1005;
constexpr int modePopupItem = 1006;

// The dialog's only timer: the preview's 25 ms tick.
constexpr UINT_PTR previewTimer = 0;
