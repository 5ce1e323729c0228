/*
 * Keeps the low byte of the library's answer: 0x0100 counts as no, 0x0101 as yes.
 */
#include "entry/steps/AdvanceStateCheck.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"

bool HostCanAdvanceState(const HostFilterRecord* record) {
    return (WarnHostAdvanceStateAvailable(record->advanceStateProc) & 0xFF) != 0;
}
