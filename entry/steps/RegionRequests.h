// The rectangles and planes the run asks the host for.
#pragma once

struct HostFilterRecord;

// All planes, source and destination, of the first row of the filter area.
void RequestFirstRow(HostFilterRecord* record);

// Source and destination empty (bottom at top), left and right kept: a run that ends before
// filtering.
void EmptyRegionRequests(HostFilterRecord* record);

// Source and destination all zeros: no more rectangles are wanted.
void EndRegionRequests(HostFilterRecord* record);
