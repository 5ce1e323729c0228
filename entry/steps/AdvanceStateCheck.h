// Whether the host can deliver rectangles at all.
#pragma once

struct HostFilterRecord;

// Asks the utility library; only the low byte of its answer counts.
bool HostCanAdvanceState(const HostFilterRecord* record);
