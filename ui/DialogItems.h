// The items of the parameter dialog, as the utility library numbers them from its layout: the
// views the library names, and the items the layout numbers itself (resources/ResourceIds.h).
#pragma once

#include <windows.h>

#include "contract/LayoutViews.h"
#include "resources/ResourceIds.h"

constexpr int okItem = okButtonView;
constexpr int cancelItem = cancelButtonView;
constexpr int previewControlItem = previewControlView;
constexpr int zoomLevelTextItem = zoomLevelTextView;
constexpr int zoomOutItem = zoomOutButtonView;
constexpr int zoomInItem = zoomInButtonView;

// The dialog's only timer: the preview's 25 ms tick.
constexpr UINT_PTR previewTimer = 0;
