// The items of the parameter dialog, as the utility library numbers them from layout 16500.
#pragma once

#include <cstdint>

#include <windows.h>

#include "contract/LayoutViews.h"

constexpr int32_t parameterDialogLayout = 16500;
constexpr int32_t aboutBoxLayout = 16000;

constexpr int okItem = okButtonView;
constexpr int cancelItem = cancelButtonView;
constexpr int previewControlItem = previewControlView;
constexpr int zoomLevelTextItem = zoomLevelTextView;
constexpr int zoomOutItem = zoomOutButtonView;
constexpr int zoomInItem = zoomInButtonView;
constexpr int radiusFieldItem = 1001;
constexpr int radiusSliderItem = 1002;
constexpr int thresholdFieldItem = 1003;
constexpr int thresholdSliderItem = 1004;
constexpr int qualityPopupItem = 1005;
constexpr int modePopupItem = 1006;

// The dialog's only timer: the preview's 25 ms tick.
constexpr UINT_PTR previewTimer = 0;
