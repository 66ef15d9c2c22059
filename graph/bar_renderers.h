#pragma once

// Renderers of the bar and marker chart types: DrawIntervalBars (CHART_INTERVAL_BARS),
// DrawCategoryBars (CHART_CATEGORY_BARS) and DrawMarkers (CHART_MARKERS), declared with the line
// renderer in renderer_common.h and called by Redraw with the chart lock held.
//
// Unlike the line renderer they draw every set in list order, whatever its drawPriority or
// visible field. The two bar renderers draw a peak mark one row above each held peak when the set
// has peakValues (one per value, in the units of yValues), and leave the back buffer's background
// mode transparent. Every pen, brush and temporary array made for a set is released before the
// next set and on every early exit.

#include <cstdint>

#include "graph/renderer_common.h"

// Marker style drawn like MARKER_PLUS; any other value outside MARKER_DOT..MARKER_SQUARE draws
// nothing.
inline constexpr int32_t MARKER_PLUS_ALIAS = 5;
