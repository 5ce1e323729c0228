/*
 * Sets up a small host around the module for each test and takes it down again. The constructor
 * resets the host library, runs the module's load entry and fills a filter record with the
 * callbacks defined here; Store then writes the opening values. The callbacks carry no pointer to
 * the fixture, so the property setter reaches the current test's log through activeLog. That
 * allows one DialogHost at a time.
 */
#include "dialog/tests/DialogHost.h"

#include "contract/UtilityLibrary.h"
#include "dialog/MessageHook.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace dialogtest {

namespace {

constexpr const char* hostWindowClass = "VeltaneTestHost";

std::vector<PropertyCallSeen>* activeLog = nullptr;

int16_t HOST_CALL LogProperty(uint32_t signature, uint32_t key, int32_t index, int32_t value,
                              void* extra) {
    if (activeLog != nullptr) {
        activeLog->push_back({{signature, key, index, value, extra},
                              Module().dialog.messageHook != nullptr,
                              DialogHostPreviewClassRegistered(),
                              GetModuleHandleA("CTL3D32.DLL") != nullptr});
    }
    return 0;
}

int16_t HOST_CALL IdleAdvanceState() {
    return 0;
}

// Runs on from test to test, so callers compare two readings instead of expecting a fixed number.
int32_t displayCalls = 0;

int16_t HOST_CALL IdleDisplay(const DisplayPixelMap*, const void*, int32_t, int32_t, void*) {
    ++displayCalls;
    return 0;
}

HWND CreateHostWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = hostWindowClass;
    // The class stays registered after the first fixture, so later calls fail here; the result is
    // not needed, because the window is made from the existing class.
    RegisterClassA(&windowClass);
    return CreateWindowA(hostWindowClass, "Test host", WS_OVERLAPPEDWINDOW, 100, 100, 800, 600,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

} // namespace

int32_t DialogHostDisplayCalls() {
    return displayCalls;
}

bool DialogHostPreviewClassRegistered() {
    WNDCLASSA found{};
    return GetClassInfoA(moduleInstance, "Preview", &found) != 0;
}

DialogHost::DialogHost() {
    PluginTestReset();
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    previewState = {};
    previewState.previewEnabled = true;
    mainWindow = CreateHostWindow();
    EXPECT_NE(mainWindow, nullptr);
    windowInfo.mainWindow = mainWindow;
    propertySuite.version = 1;
    propertySuite.procedureCount = 2;
    propertySuite.setProperty = &LogProperty;
    record.windowInfo = &windowInfo;
    record.propertySuite = &propertySuite;
    record.advanceStateProc = &IdleAdvanceState;
    record.displayProc = &IdleDisplay;
    record.parameters = NewHandle(sizeof(ParamBlock));
    globals.hostRecord = &record;
    currentGlobals = &globals;
    activeLog = &propertyCalls;
    // Must come after the handle is allocated and the record is linked into globals: Block()
    // writes through that handle and LoadParams starts from globals.
    Store({3.0f, 25.0f, 5, 0});
}

DialogHost::~DialogHost() {
    // Cleared first, so that a late property call is dropped instead of reaching a log that is
    // about to be destroyed.
    activeLog = nullptr;
    currentGlobals = nullptr;
    DisposeHandle(record.parameters);
    DestroyWindow(mainWindow);
    PluginTestReset();
}

void DialogHost::Store(const ParamBlock& values) {
    Block() = values;
    LoadParams(&globals);
}

} // namespace dialogtest
