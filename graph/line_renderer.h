#pragma once

// The min/max envelope of the line renderer, for a trace with more points than plot columns.

#include <cstdint>
#include <vector>

#include "platform/win32/windows.h"

// Builds the envelope of the points (px[k], py[k]) over at most columnCount columns into q (2 *
// columnCount points, zero-filled first) and returns the number of outline points, 2m for the m
// columns kept: the column tops from the first column to the last, then the bottoms back from the
// last to the first. A new column begins at every change of px; points after columnCount columns
// are left out.
int32_t BuildEnvelope(const std::vector<int32_t>& px, const std::vector<int32_t>& py,
                      int32_t columnCount, std::vector<POINT>& q);
