#pragma once

// Everything of the chart that is not a trace: tick segments (computed once per range change),
// tick marks, the dotted grid, tick labels or category names, texts, margins and the plot border.
// Every function runs with the chart lock held by its caller and takes no lock; drawing goes into
// the back buffer, and the window repaint it asks for is made by the caller after the lock is
// released (repaintPending).

#include <cstdint>
#include <vector>

#include "graph/graph_window.h"

// Tick-mark segments of both axes from the tick counts, values and minor counts. 0; -1 when a tick
// count is below 1 (both arrays absent, both minor counts 0).
int BuildTickSegments(GraphWindow* graph, int32_t xMinor, int32_t yMinor);

// Formats one tick value with a stored label format into a 25-byte label (at most 24 characters,
// longer labels are cut). Only formats of the form "%.<digits>f" of at most 9 characters are used;
// an absent or other format gives the empty label.
void FormatTickLabel(const std::vector<char>& format, double value, char (&label)[25]);

// Rectangle of an x tick label of width labelWidth centred on column: left = column - width / 2,
// right = left + width.
RECT XTickLabelRect(const GraphWindow* graph, int32_t column, int32_t labelWidth,
                    int32_t rowHeight);
// Rectangle of a y tick label of characterCount characters on row, allowing widthPerCharacter
// pixels per character, ending yLabelGap left of the plot.
RECT YTickLabelRect(const GraphWindow* graph, int32_t row, int32_t characterCount,
                    int32_t widthPerCharacter, int32_t rowHeight);

// Dotted grid lines at the ticks strictly inside the plot (vertical ones for lines and markers).
void DrawGrid(GraphWindow* graph);

// Tick marks of both axes (no x marks for category and interval bars).
void DrawTickMarks(GraphWindow* graph);

// Fills the four margins; unless sizing, the labels, plot border and texts; asks for a repaint.
void DrawFrame(GraphWindow* graph);

// Numeric tick labels of both axes and the plot border.
void DrawTickLabels(GraphWindow* graph);

// Category names under the bars, y labels and the plot border (CHART_CATEGORY_BARS).
void DrawCategoryLabels(GraphWindow* graph);

// Every text in list order, anchors of kinds 0 to 6 recomputed from the current regions.
void DrawTexts(GraphWindow* graph);
