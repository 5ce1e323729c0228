// The response table of one pass: the flow between two neighbours for each difference of their
// work values, in 16.16 fixed point. Indexed through the entry for difference 0.
#pragma once

#include <cstdint>

// BuildResponseTable writes differences -8191 ... 8191.
constexpr int32_t responseTableLimit = 8192;

// Fills the table for one pass. `table` is the entry for difference 0; `limit` is
// responseTableLimit. The table is odd, built from its centre outwards in both directions.
void BuildResponseTable(int32_t* table, int32_t limit, float r2, float x, float s, float y,
                        float bw);
