// The services of the host's utility library (PLUGIN.dll) that the module imports by name.
#pragma once

#include <cstdint>

#include "contract/HostDescriptors.h"
#include "contract/HostRecord.h"

extern "C" {

void* HOST_CALL NewPtr(int32_t size);
Handle HOST_CALL NewHandle(int32_t size);
void* HOST_CALL AllocPointer(int32_t size);
void HOST_CALL FreePointer(void* block);

// 0 when the dialog layer is ready; every call is matched by one tear-down call.
int16_t HOST_CALL InitializePIExpressDialogs(void* hostServices);
void HOST_CALL DeinitializePIExpressDialogs(void* hostServices);

// The low byte is non-zero when the host can deliver rectangles.
int32_t HOST_CALL WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState);

void HOST_CALL PISetRect(HostRect* rect, int16_t top, int16_t left, int16_t bottom, int16_t right);

// A rising tick counter (60 per second); compare as signed values.
int32_t HOST_CALL TickCount();

// Copies the text after the key's "=" (or a plain stored text whole) into the buffer.
// Non-zero when the string exists.
int32_t HOST_CALL PIZLoadString(void* moduleInstance, uint32_t id, char* buffer,
                                int32_t bufferSize);

// Dialog services. Window arguments are HWNDs; this header stays free of Windows headers.

// An in-memory DLGTEMPLATE built from the module's "EXVW" layout resource of that id, or null.
// The library owns it (one per module and id) and frees it when it unloads.
void* HOST_CALL PIDMWinExpressDialog(void* moduleInstance, int32_t layoutId);

// Registers the slider window class for the module and stores the window message by which
// sliders notify their dialog: wParam low word = the slider's item id; lParam low word = the
// position, high word = the notification code, SliderChangeEnded when a change is finished.
// Non-zero on success. UnRegisterSlider undoes it (harmless when nothing is registered).
int32_t HOST_CALL RegisterSlider(void* moduleInstance, uint32_t* messageNumber);
void HOST_CALL UnRegisterSlider(void* moduleInstance);
void HOST_CALL SetSliderRange(void* slider, int32_t smallest, int32_t largest);
void HOST_CALL SetSliderPos(void* slider, int16_t position, int32_t redraw);

// Centre a window on its owner, or on the work area of the screen when it has none. Non-zero
// when the window was moved. CenterWindow's placement is CentreOnOwner.
int32_t HOST_CALL CentreDialog(void* dialog);
int32_t HOST_CALL CenterWindow(void* window, int32_t placement);

// Open the host's descriptor (reader) or a fresh one (writer), run the callback on it with the
// module's run record, close it and leave the result code in *result. Reading without a
// descriptor calls nothing.
void HOST_CALL UtilReadDescriptors(void* runRecord, HostDescriptorParams* params,
                                   void* descriptorSupport, DescriptorCallback reader,
                                   int16_t* result);
void HOST_CALL UtilWriteDescriptors(void* runRecord, HostDescriptorParams* params,
                                    void* descriptorSupport, DescriptorCallback writer,
                                    int16_t* result);
}

// The slider's notification code of a finished change (mouse or key released).
inline constexpr uint16_t SliderChangeEnded = 0x7FFC;
// CenterWindow's placement: both axes (bits 0 and 1) relative to the owner (bit 8).
inline constexpr int32_t CentreOnOwner = 259;
