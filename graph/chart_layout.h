#pragma once

// Layout of the chart window and automatic axis scaling. Every function runs with the chart lock
// held by its caller and takes no lock.
//
// The plot is the client area shrunk by a margin on every side (at least five axis-title font
// heights); the four margins are trapezoids from the client corners to the plot corners. A linear
// axis is rounded to a power-of-ten step and labelled with the finest of 1, 2 or 5 steps whose
// sample labels fit side by side; a logarithmic axis gets one major per decade and 8 minors.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/graph_window.h"

// One scaled axis: its ends (decade exponents on a logarithmic axis), the major tick values, the
// minor ticks per interval and the decimals of its labels.
struct AxisScale {
    double start = 0.0;
    double end = 0.0;
    std::vector<double> ticks;
    int32_t minorCount = 0;
    int32_t decimals = 0;
};

// The linear rule over [r0, r1]: a power-of-ten step, then the finest of 1, 2 or 5 steps whose
// interval count fits the capacity room / extent of the sample label (room is R - L for x, B - T
// for y; measureSample gives the label's width or height, 0 for no capacity). The integer digits
// of the sample come from the rounded upper end, or from the larger end when digitsFromLargerEnd.
AxisScale ScaleLinearAxis(double r0, double r1, int64_t room, bool digitsFromLargerEnd,
                          const std::function<uint32_t(const std::string&)>& measureSample);

// The logarithmic rule: decades floor(log10 r0) to ceil(log10 r1) (0 for an end not above 0), one
// major per decade, 8 minors.
AxisScale ScaleLogarithmicAxis(double r0, double r1);

// Plot rectangle, margins, label gaps and tick lengths from the client size; then the regions.
// 0; -1 when the plot rectangle comes out empty (margins and rectangle stored, the rest kept).
int ComputeLayout(GraphWindow* graph);

// Corners of the five regions, in the order plot, left, bottom, top, right, four each.
void LayoutRegionCorners(const GraphWindow* graph, POINT (&corners)[5][4]);

// The plot region and the four margin trapezoids (WINDING polygons of LayoutRegionCorners), each
// replacing the one its field held. 0; -1 when a region cannot be made.
int BuildRegions(GraphWindow* graph);

// Layout, scaling, units per pixel, offsets and tick segments. Always 0.
int SetRangeLocked(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax);

// The scaler of the chart type: both axes for lines, markers and interval bars, y only for
// category bars; -1 for another chart type.
int AutoScale(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax);
// 0; -1 for a reversed or NaN range or an empty plot (nothing stored).
int AutoScaleXY(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax);
// 0; -1 without a data set; -2 for a reversed or NaN range or an empty plot.
int AutoScaleY(GraphWindow* graph, double yMin, double yMax);

// Pixel offsets of the axis starts. 0; -1 when a scale is 0 (both offsets 0).
int ComputeOffsets(GraphWindow* graph);

// Stores tick counts, copies of the values and formats (an empty format leaves none). 0; -1 when a
// count is below 1, leaving both axes without ticks and formats.
int SetTickValues(GraphWindow* graph, int32_t xCount, const double* xValues, const char* xFormat,
                  int32_t yCount, const double* yValues, const char* yFormat);
// The y axis alone; xTickCount := categoryCount. 0; -1 when yCount is below 1.
int SetYTickValues(GraphWindow* graph, int32_t yCount, const double* yValues, const char* yFormat,
                   int32_t categoryCount);
