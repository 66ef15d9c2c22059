/*
 * Turns the client size and a requested data range into the plot rectangle, margin regions, axis
 * ends, tick values and value-to-pixel scales, all stored in the GraphWindow. SetRangeLocked runs
 * the chain in a fixed order (layout, scaling, units per pixel, offsets, tick segments), because
 * scaling measures labels against the plot and the offsets divide by the units per pixel.
 * ScaleLinearAxis and ScaleLogarithmicAxis compute an AxisScale without touching the window;
 * ScaleAxis hands the linear one the plot size and a way to measure labels, and the AutoScale
 * functions copy the result into the window.
 */
#include "graph/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graph/chart_frame.h"
#include "graph/renderer_common.h"

namespace {

// A count of the scalers: truncated through 64 bits, low 32 bits kept; not finite gives 0.
int32_t ToCount(double value) {
    // The cast to int64_t is undefined outside its range, which ends just above 9.2e18, so such
    // values are turned away first.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

// An integer sum of layout edges narrowed to 32 bits; outside the range gives INT32_MIN.
int32_t Narrow(int64_t value) {
    // As a right or bottom edge INT32_MIN makes the rectangle empty, so an overflowing layout is
    // caught by PlotIsEmpty.
    if (value < INT32_MIN || value > INT32_MAX) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool PlotIsEmpty(const GraphWindow* graph) {
    return graph->plotRect.left >= graph->plotRect.right ||
           graph->plotRect.top >= graph->plotRect.bottom;
}

}  // namespace

AxisScale ScaleLogarithmicAxis(double r0, double r1) {
    AxisScale axis;
    const double lo = r0 > 0 ? std::floor(std::log10(r0)) : 0.0;
    const double hi = r1 > 0 ? std::ceil(std::log10(r1)) : 0.0;
    axis.start = lo;
    axis.end = hi;
    const int32_t count = ToCount(hi - lo + 1);
    for (int32_t i = 0; i < count; ++i) axis.ticks.push_back(std::pow(10.0, lo + i));
    axis.minorCount = 8;
    axis.decimals = lo < 0 ? ToCount(-lo) : 0;
    return axis;
}

// Worked example: 3 to 117 with room 400 and a sample 50 wide. The step is 10 and the axis 0 to
// 120; the capacity is 8, so 12 intervals of 10 do not fit but 6 of 20 do, giving 7 ticks and a
// minor count of 8 / 6 = 1.
AxisScale ScaleLinearAxis(double r0, double r1, int64_t room, bool digitsFromLargerEnd,
                          const std::function<uint32_t(const std::string&)>& measureSample) {
    AxisScale axis;
    double exponent = 0.0;
    double step = 0.0;
    // Equal ends leave step and exponent at 0: the axis keeps its ends, has no decimals and gets
    // two ticks at the same value.
    if (r1 > r0) {
        // Rounding the logarithm before taking 1 off makes the range about 3 to 32 steps long,
        // whatever its magnitude.
        exponent = RoundHalfUp(std::log10(r1 - r0)) - 1;
        step = std::pow(10.0, exponent);
        // Rounding outwards keeps the requested range inside the axis.
        axis.start = std::floor(r0 / step) * step;
        axis.end = std::ceil(r1 / step) * step;
    } else {
        axis.start = r0;
        axis.end = r1;
    }
    double digitSource = std::fabs(axis.end);
    // On an axis from -250 to 30 the upper end alone asks for 2 digits, the larger end for 3.
    if (digitsFromLargerEnd) digitSource = std::fmax(std::fabs(axis.start), digitSource);
    const int32_t digitCount = digitSource < 1 ? 0 : ToCount(std::ceil(std::log10(digitSource)));
    axis.decimals = exponent < 0 ? ToCount(-exponent) : 0;

    // Zeros stand in for the digits of a real label: 3 integer digits and 2 decimals measure
    // "000.00".
    std::string sample(static_cast<size_t>(std::max(digitCount, 0)), '0');
    if (axis.decimals > 0) {
        sample += '.';
        sample.append(static_cast<size_t>(axis.decimals), '0');
    }
    const uint32_t extent = measureSample(sample);
    // An extent of 0 must not reach the division. Capacity 0 rejects all three choices below and
    // leaves the two-tick fallback.
    const uint32_t capacity = extent == 0 ? 0u : static_cast<uint32_t>(room) / extent;

    const double span = axis.end - axis.start;
    struct Choice {
        int32_t intervals;
        double tickStep;
    };
    // Ordered from finest to coarsest, because the loop below takes the first one that fits. An
    // interval count of 0 marks a choice as unusable.
    Choice choices[3] = {{0, step}, {0, 2 * step}, {0, 5 * step}};
    // A zero step would make every tickStep a zero divisor.
    if (step != 0) {
        for (Choice& choice : choices)
            choice.intervals = ToCount(RoundHalfUp(span / choice.tickStep));
    }
    // Fallback when no choice fits: one interval over the whole span, with a tick at each end.
    int32_t tickCount = 2;
    double tickStep = span;
    axis.minorCount = 1;
    for (const Choice& choice : choices) {
        // The test for 0 also protects the division by the interval count below.
        if (choice.intervals != 0 && static_cast<uint32_t>(choice.intervals) <= capacity) {
            tickCount = choice.intervals + 1;
            tickStep = choice.tickStep;
            // Spare capacity becomes minor ticks; since the interval count fits the capacity, the
            // quotient is at least 1.
            axis.minorCount =
                static_cast<int32_t>(capacity / static_cast<uint32_t>(choice.intervals));
            break;
        }
    }
    // Each tick is computed from its index, so rounding errors do not add up. The last one need
    // not fall on the axis end: a span of 120 in steps of 50 rounds 2.4 to 2 intervals and stops
    // at 100.
    for (int32_t i = 0; i < tickCount; ++i) axis.ticks.push_back(i * tickStep + axis.start);
    return axis;
}

namespace {

// The extent of a sample label in the axis's tick-label font: width for x, height for y.
uint32_t MeasureSampleLabel(GraphWindow* graph, const std::string& sample, bool horizontal) {
    // The extent depends on the font selected in the DC, so the axis's own label font goes in
    // first; it stays selected afterwards.
    SelectObject(graph->memDC, horizontal ? graph->xLabelFont : graph->yLabelFont);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(graph->memDC, sample.c_str(), static_cast<int>(sample.size()), &extent);
    const LONG measured = horizontal ? extent.cx : extent.cy;
    // A failed measurement leaves the extent at 0, which the caller reads as no capacity.
    return measured > 0 ? static_cast<uint32_t>(measured) : 0u;
}

AxisScale ScaleAxis(GraphWindow* graph, bool logarithmic, double r0, double r1, bool horizontal,
                    bool digitsFromLargerEnd) {
    // Decades are not thinned out to fit the plot, so this path needs neither the room nor a
    // measurement.
    if (logarithmic) return ScaleLogarithmicAxis(r0, r1);
    const RECT& plot = graph->plotRect;
    const int64_t room =
        horizontal ? int64_t{plot.right} - plot.left : int64_t{plot.bottom} - plot.top;
    return ScaleLinearAxis(r0, r1, room, digitsFromLargerEnd,
                           [graph, horizontal](const std::string& sample) {
                               return MeasureSampleLabel(graph, sample, horizontal);
                           });
}

// 2 decimals give "%.2f", the only form FormatTickLabel accepts.
std::string LabelFormat(int32_t decimals) { return "%." + std::to_string(decimals) + "f"; }

// The terminator is stored too, so the field can be used as a C string; an empty vector means no
// format.
void StoreFormat(std::vector<char>& field, const char* format) {
    field.clear();
    if (format == nullptr || format[0] == '\0') return;
    field.assign(format, format + std::strlen(format) + 1);
}

}  // namespace

// Each margin is the larger of its share of the client area and five title heights. With
// plotFraction 0.8 and a 10 point title at 96 dpi (13 pixels), a width of 1000 gives max(100, 65)
// = 100, and a width of 400 gives max(40, 65) = 65. Without a window the client size is 0 and the
// layout fails.
int ComputeLayout(GraphWindow* graph) {
    RECT client = {0, 0, 0, 0};
    if (graph->hwnd != nullptr) GetClientRect(graph->hwnd, &client);
    const int64_t width = client.right;
    const int64_t height = client.bottom;

    int32_t marginX = ToPixel(RoundHalfUp((1 - graph->plotFraction) * width * 0.5));
    int32_t marginY = ToPixel(RoundHalfUp((1 - graph->plotFraction) * height * 0.5));
    const int dpiX = GetDeviceCaps(graph->memDC, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(graph->memDC, LOGPIXELSY);
    const int32_t titleX = MulDiv(graph->graphStyle->axisTitleFontSize, dpiX, 72);
    const int32_t titleY = MulDiv(graph->graphStyle->axisTitleFontSize, dpiY, 72);
    marginX = static_cast<int32_t>(std::max<int64_t>(marginX, Narrow(int64_t{5} * titleX)));
    marginY = static_cast<int32_t>(std::max<int64_t>(marginY, Narrow(int64_t{5} * titleY)));
    graph->marginX = marginX;
    graph->marginY = marginY;
    graph->plotRect = {marginX, marginY, Narrow(width - marginX), Narrow(height - marginY)};
    if (PlotIsEmpty(graph)) return -1;

    graph->xLabelGap = MulDiv(graph->graphStyle->labelFontSize, dpiX, 72) / 3;
    graph->yLabelGap = MulDiv(graph->graphStyle->labelFontSize, dpiY, 72) / 2;
    // Keeps the length between 1 and the label gap, so that a mark does not reach past the gap:
    // 600 / 88 = 6 with a gap of 4 gives 4. The lower bound comes last and wins even when the gap
    // is 0.
    auto tickLength = [](int64_t clientExtent, int64_t divisor, int32_t gap) {
        uint32_t length = static_cast<uint32_t>(clientExtent / divisor);
        if (length > static_cast<uint32_t>(gap)) length = static_cast<uint32_t>(gap);
        return length == 0 ? 1 : static_cast<int32_t>(length);
    };
    graph->xTickLength = tickLength(height, 88, graph->xLabelGap);
    graph->yTickLength = tickLength(width, 90, graph->yLabelGap);
    BuildRegions(graph);
    return 0;
}

// plotRect counts its right and bottom pixels as part of the plot, while a GDI region leaves out
// its far edges, hence the + 1. The outer corners land on the client corners because plotRect was
// made by taking the margins off the client size.
void LayoutRegionCorners(const GraphWindow* graph, POINT (&corners)[5][4]) {
    const int32_t l = graph->plotRect.left, t = graph->plotRect.top;
    const int32_t r = graph->plotRect.right, b = graph->plotRect.bottom;
    const int32_t mx = graph->marginX, my = graph->marginY;
    const POINT table[5][4] = {
        {{l, t}, {r + 1, t}, {r + 1, b + 1}, {l, b + 1}},                  // plot
        {{l - mx, b + my}, {l, b + 1}, {l, t}, {l - mx, t - my}},          // left
        {{l - mx, b + my}, {l, b + 1}, {r + 1, b + 1}, {r + mx, b + my}},  // bottom
        {{l - mx, t - my}, {r + mx, t - my}, {r + 1, t}, {l, t}},          // top
        {{r + mx, t - my}, {r + mx, b + my}, {r + 1, b + 1}, {r + 1, t}},  // right
    };
    for (int region = 0; region < 5; ++region) {
        for (int corner = 0; corner < 4; ++corner) corners[region][corner] = table[region][corner];
    }
}

int BuildRegions(GraphWindow* graph) {
    POINT corners[5][4];
    LayoutRegionCorners(graph, corners);
    // Must follow the region order of LayoutRegionCorners, as both are read with the same index.
    HRGN* fields[5] = {&graph->plotRegion, &graph->leftRegion, &graph->bottomRegion,
                       &graph->topRegion, &graph->rightRegion};
    for (int region = 0; region < 5; ++region) {
        HRGN& field = *fields[region];
        // ComputeLayout comes here on every frame, so keeping the old handle alive would leak a
        // GDI object each time. After a failure the regions further down the list are still the
        // previous ones.
        if (field != nullptr) DeleteObject(field);
        field = CreatePolygonRgn(corners[region], 4, WINDING);
        if (field == nullptr) return -1;
    }
    return 0;
}

// The results of the steps are not passed on: a refused range keeps the previous axis ends, which
// are then scaled to the current plot.
int SetRangeLocked(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax) {
    ComputeLayout(graph);
    AutoScale(graph, xMin, xMax, yMin, yMax);
    const RECT& plot = graph->plotRect;
    // The + 1 counts both edge pixels: 0 to 100 over columns 100 to 899 is 100 / 800 = 0.125 per
    // pixel. On a logarithmic axis the unit is decades per pixel, since the ends are exponents.
    graph->xUnitsPerPixel = (graph->xAxisMax - graph->xAxisMin) /
                            static_cast<double>(int64_t{plot.right} - plot.left + 1);
    graph->yUnitsPerPixel = (graph->yAxisMax - graph->yAxisMin) /
                            static_cast<double>(int64_t{plot.bottom} - plot.top + 1);
    ComputeOffsets(graph);
    BuildTickSegments(graph, graph->xMinorPerInterval, graph->yMinorPerInterval);
    return 0;
}

int AutoScale(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax) {
    switch (graph->chartType) {
    case CHART_LINE:
    case CHART_MARKERS:
    case CHART_INTERVAL_BARS: return AutoScaleXY(graph, xMin, xMax, yMin, yMax);
    case CHART_CATEGORY_BARS: return AutoScaleY(graph, yMin, yMax);
    default: return -1;
    }
}

int AutoScaleXY(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax) {
    // Written as negated comparisons because a comparison with NaN is false, so NaN is refused
    // along with reversed ranges.
    if (!(xMin <= xMax) || !(yMin <= yMax) || PlotIsEmpty(graph)) return -1;
    // The range as asked for is kept apart from the rounded axis ends set below.
    graph->reqXMin = xMin;
    graph->reqXMax = xMax;
    graph->reqYMin = yMin;
    graph->reqYMax = yMax;
    const AxisScale x = ScaleAxis(graph, graph->logX, xMin, xMax, true, false);
    graph->xAxisMin = x.start;
    graph->xAxisMax = x.end;
    const AxisScale y = ScaleAxis(graph, graph->logY, yMin, yMax, false, false);
    graph->yAxisMin = y.start;
    graph->yAxisMax = y.end;
    graph->xMinorPerInterval = x.minorCount;
    graph->yMinorPerInterval = y.minorCount;
    SetTickValues(graph, static_cast<int32_t>(x.ticks.size()), x.ticks.data(),
                  LabelFormat(x.decimals).c_str(), static_cast<int32_t>(y.ticks.size()),
                  y.ticks.data(), LabelFormat(y.decimals).c_str());
    return 0;
}

// The x axis has no scale here: its tick count is the number of values in the first data set, and
// it gets no minor ticks.
int AutoScaleY(GraphWindow* graph, double yMin, double yMax) {
    if (graph->dataSets.empty()) return -1;
    if (!(yMin <= yMax) || PlotIsEmpty(graph)) return -2;
    graph->reqYMin = yMin;
    graph->reqYMax = yMax;
    const AxisScale y = ScaleAxis(graph, graph->logY, yMin, yMax, false, true);
    graph->yAxisMin = y.start;
    graph->yAxisMax = y.end;
    graph->yMinorPerInterval = y.minorCount;
    graph->xMinorPerInterval = 0;
    SetYTickValues(graph, static_cast<int32_t>(y.ticks.size()), y.ticks.data(),
                   LabelFormat(y.decimals).c_str(), graph->dataSets.front()->valueCount);
    return 0;
}

// The two offsets differ in sign: a y start of -50 at 0.25 per pixel gives yOffset -200, an x
// start of 20 at 0.125 gives xOffset -160. Category bars return before the x part and leave
// xOffset as it was.
int ComputeOffsets(GraphWindow* graph) {
    if (graph->yUnitsPerPixel == 0) {
        graph->xOffset = graph->yOffset = 0;
        return -1;
    }
    graph->yOffset = ToPixel(graph->yAxisMin / graph->yUnitsPerPixel);
    if (graph->chartType == CHART_CATEGORY_BARS) return 0;
    if (graph->xUnitsPerPixel == 0) {
        graph->xOffset = graph->yOffset = 0;
        return -1;
    }
    const int32_t start = ToPixel(graph->xAxisMin / graph->xUnitsPerPixel);
    // Negating INT32_MIN would overflow, so it is passed through unchanged.
    graph->xOffset = start == INT32_MIN ? INT32_MIN : -start;
    return 0;
}

// The stored ticks and formats are cleared before the arguments are read, so the pointers must not
// lead into the window's own vectors.
int SetTickValues(GraphWindow* graph, int32_t xCount, const double* xValues, const char* xFormat,
                  int32_t yCount, const double* yValues, const char* yFormat) {
    graph->xTickValues.clear();
    graph->yTickValues.clear();
    graph->xLabelFormat.clear();
    graph->yLabelFormat.clear();
    if (xCount <= 0 || yCount <= 0) {
        graph->xTickCount = graph->yTickCount = 0;
        return -1;
    }
    graph->xTickCount = xCount;
    graph->xTickValues.assign(xValues, xValues + xCount);
    StoreFormat(graph->xLabelFormat, xFormat);
    graph->yTickCount = yCount;
    graph->yTickValues.assign(yValues, yValues + yCount);
    StoreFormat(graph->yLabelFormat, yFormat);
    return 0;
}

// The x tick values and x format stay untouched, and xTickCount is set even when the y ticks are
// refused.
int SetYTickValues(GraphWindow* graph, int32_t yCount, const double* yValues, const char* yFormat,
                   int32_t categoryCount) {
    graph->yTickValues.clear();
    graph->yLabelFormat.clear();
    graph->xTickCount = categoryCount;
    if (yCount <= 0) {
        graph->yTickCount = 0;
        return -1;
    }
    graph->yTickCount = yCount;
    graph->yTickValues.assign(yValues, yValues + yCount);
    StoreFormat(graph->yLabelFormat, yFormat);
    return 0;
}
