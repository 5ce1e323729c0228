// The host's dialog watch property, set while the parameter dialog is up.
#pragma once

#include <cstdint>

struct HostFilterRecord;

// Calls the host's property setter with moduleVendorCode, dialogWatchKey, index 0 and the value,
// when the record has a property suite with a setter; the host's answer is not used.
void SetWatchProperty(const HostFilterRecord* record, int32_t value);
