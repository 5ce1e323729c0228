// A host for the module's dialogs inside the test program: the module's objects and resources
// are linked in, so the program's own instance is the module instance. The host has a real
// main window to own the dialogs, a parameters handle, a property setter that logs its calls
// (with what was set up at that moment) and the preview's callbacks. The module's load entry
// runs first, so the system flags are those of the Windows version Wine reports.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "contract/HostRecord.h"
#include "host/core/SessionCalls.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

namespace dialogtest {

// One call of the host's property setter and the module's state when it came.
struct PropertyCallSeen : veltane::host::PropertyCall {
    bool hookInstalled = false;
    bool previewClassRegistered = false;
    bool threeDControlsLoaded = false;
};

// How often the preview has called the display callback so far: each update shows its view.
int32_t DialogHostDisplayCalls();

// Whether the module's "Preview" class exists right now.
bool DialogHostPreviewClassRegistered();

class DialogHost : public testing::Test {
protected:
    DialogHost();
    ~DialogHost() override;

    ParamBlock& Block() { return *reinterpret_cast<ParamBlock*>(*record.parameters); }
    // The stored values, then the working values loaded from them, as a Prepare would.
    void Store(const ParamBlock& values);

    HWND mainWindow = nullptr;
    HostWindowInfo windowInfo{};
    HostPropertySuite propertySuite{};
    HostFilterRecord record{};
    FilterGlobals globals{};
    std::vector<PropertyCallSeen> propertyCalls;
};

} // namespace dialogtest
