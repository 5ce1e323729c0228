// The operating-system flags that steer the dialogs, computed from GetVersion at load.
#pragma once

#include <cstdint>

struct OperatingSystemFlags {
    int32_t isWindows9x;
    int32_t isWin32s;
    int32_t isVersion4OrLater;
};

// Pure: the flags for a GetVersion word, given the flags as they were (isVersion4OrLater is
// only ever set).
OperatingSystemFlags ComputeOperatingSystemFlags(uint32_t versionWord,
                                                 OperatingSystemFlags previous);

extern int32_t isWindows9x;
extern int32_t isWin32s;
extern int32_t isVersion4OrLater;
