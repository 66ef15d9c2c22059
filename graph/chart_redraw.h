#pragma once

// Whole frames into the back buffer. Both run with the chart lock held by the caller and take no
// lock; the window repaint they ask for (repaintPending) is made by the caller after release.

#include "graph/graph_window.h"

// Layout, plot fill, grid, the chart type's renderer, tick marks and frame. Returns chartType;
// -1 when the layout failed or sizing is set (client filled with the background), or when chartType
// is not 1 to 4 (after the plot fill and grid).
int RedrawLocked(GraphWindow* graph);

// The same frame without a renderer, for any chart type. Returns chartType, or -1 when the layout
// failed or sizing is set.
int RedrawWithoutDataLocked(GraphWindow* graph);

// Takes repaintPending under the held lock, releases the lock, then invalidates the whole client
// area (without erasing) and updates the window when a repaint was asked for.
void ReleaseAndRepaint(GraphWindow* graph, std::unique_lock<std::mutex>& lock);
