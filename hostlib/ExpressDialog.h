// Window classes that the library's dialog templates name.
#pragma once

// The slider class that RegisterSlider registers for a module.
inline constexpr wchar_t sliderClassName[] = L"PluginSlider";
// The library's own class of the hidden item that gives a dialog's items their exact pixels.
inline constexpr wchar_t placementClassName[] = L"PluginPlacement";

// Registers the placement class once for the library's lifetime; false when it cannot.
bool RegisterPlacementClass();
