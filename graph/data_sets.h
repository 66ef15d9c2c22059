#pragma once

// Operations on the chart's data sets and texts. None of them draws or takes the chart lock: the
// public calls of graph_window.h take it around them. Peak-hold arrays (peakValues, holdCounts) are
// made by the set's owner with new[] and released by FreeDataSet.

#include <cstdint>

#include "graph/graph_window.h"

// Fills a caller-allocated set of count values made for chart type type; name null gives
// "UNNAMED_SET". Returns set.
DataSet* CreateDataSet(DataSet* set, const char* name, int32_t count, int32_t type);

// Releases what the set owns (arrays, category slots, name); the record stays with its owner.
void FreeDataSet(DataSet* set);

// valueCount = count; copies x (when given) and y (when given); then the peak-hold update. Returns
// 0; -1 when a copy is refused (count below 1 or above the set's capacity, or a missing array).
int SetDataSetValues(DataSet* set, const double* x, const double* y, int32_t count);

// CHART_CATEGORY_BARS sets: valueCount = count, copies y, then the peak-hold update. 0 or -1.
int SetDataSetYValues(DataSet* set, const double* y, int32_t count);

// Stores at most 24 characters of name in slot index. -1 for a null name or index outside
// 0 to valueCount - 1.
int SetCategoryName(DataSet* set, const char* name, int32_t index);

// Fills a caller-allocated text record. A null text or one over 255 characters gives a rejected
// record (all zero, id -1, no text). Returns record.
GraphText* CreateGraphText(GraphText* record, const char* text, int32_t anchorX, int32_t anchorY,
                           int32_t width, int32_t height, int32_t kind, int32_t id);

// Releases a text record and its text.
void FreeGraphText(GraphText* record);

// Rebuilds drawPriorities (ascending) and drawOrder (indices into dataSets) from the sets.
void RebuildDrawOrder(GraphWindow* graph);

// The PEAK_TIMER tick: a set with peakReset gets counters 40 and peaks at the reset value; every
// other set's counters h become round-half-even((h - 1) / 2).
void AgePeakHoldCounters(GraphWindow* graph);

// Unlocked bodies of the public calls (caller holds the chart lock).
int AddDataSetLocked(GraphWindow* graph, const char* name, int32_t count, COLORREF colour);
int RemoveFirstDataSetLocked(GraphWindow* graph);
int UpdateFirstDataSetLocked(GraphWindow* graph, const double* x, const double* y, int32_t count);
int UpdateFirstCategoryDataSetLocked(GraphWindow* graph, const char* const* names, const double* y,
                                     int32_t count);
int AddTextLocked(GraphWindow* graph, const char* text, int32_t anchorX, int32_t anchorY,
                  int32_t width, int32_t height, int32_t kind, int32_t id);
int RemoveTextLocked(GraphWindow* graph, int32_t id);
