/*
 * Derives the flags from a version word: the top bit marks systems outside the NT family, the low
 * byte is the major version.
 */
#include "state/OperatingSystemFlags.h"

int32_t isWindows9x = 0;
int32_t isWin32s = 0;
int32_t isVersion4OrLater = 0;

OperatingSystemFlags ComputeOperatingSystemFlags(uint32_t versionWord,
                                                 OperatingSystemFlags previous) {
    const bool notNtFamily = (versionWord & 0x80000000u) != 0;
    const bool major4OrMore = (versionWord & 0xFFu) >= 4;
    // Starting from the previous flags keeps isVersion4OrLater once set.
    OperatingSystemFlags flags = previous;
    flags.isWindows9x = notNtFamily && major4OrMore ? 1 : 0;
    flags.isWin32s = notNtFamily && !major4OrMore ? 1 : 0;
    if (major4OrMore) {
        flags.isVersion4OrLater = 1;
    }
    return flags;
}
