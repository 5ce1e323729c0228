#include "entry/steps/AdvanceStateCheck.h"

#include "entry/HostRecord.h"
#include "entry/UtilityLibrary.h"

bool HostCanAdvanceState(const HostFilterRecord* record) {
    return (WarnHostAdvanceStateAvailable(record->advanceStateProc) & 0xFF) != 0;
}
