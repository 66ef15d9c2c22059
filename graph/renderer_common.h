#pragma once

// Conventions shared by the chart's renderers (lines, interval bars, category bars, markers).
// Every function here runs inside a redraw, with the chart lock held by the caller; none takes it.
//
// Pixels. L, T, R, B are the inclusive edges of plotRect; W = R - L + 1 columns. A value x maps to
// u = x / xUnitsPerPixel and a value y to v = y / -yUnitsPerPixel (a multiplication by the
// reciprocal; a divisor of 0 leaves 0), then an integer offset is added and the sum rounded:
// half away from zero for lines and interval bars, RoundHalfUp for markers and category bars.
// A rounded value that is NaN or outside the 32-bit range converts to INT32_MIN.

#include <cstdint>
#include <vector>

#include "graph/graph_window.h"

// ---- rounding and conversion ----

// floor(x), or ceil(x) when x - floor(x) - 0.5 >= 0 (tested on the exact fraction): 2.5 -> 3,
// -2.5 -> -2, -2.6 -> -3. NaN stays NaN, infinities unchanged.
double RoundHalfUp(double x);

// Truncates toward zero; NaN, infinities and values outside the 32-bit range give INT32_MIN.
int32_t ToPixel(double value);

// ---- single-value mappings (absolute client coordinates, RoundHalfUp) ----

// L + RoundHalfUp(v / xUnitsPerPixel + xOffset).
int32_t ValueToPixelX(const GraphWindow* graph, double value);
// B + RoundHalfUp(yOffset - v / yUnitsPerPixel).
int32_t ValueToPixelY(const GraphWindow* graph, double value);

// ---- the x range of a set ----

// First index and count of the values inside [xAxisMin, xAxisMax]: the upward scan over starts
// (strict x < xAxisMin), the downward scan over ends (strict x > xAxisMax; pass the same array as
// starts except for interval bars). With logX the scans compare log10 of the values with the
// decade exponents. A NaN stops a scan where it stands. Returns n >= 0 and stores the first index.
int32_t XRangeOfSet(const GraphWindow* graph, const double* starts, const double* ends,
                    int32_t valueCount, int32_t* firstIndex);

// ---- logarithmic axes ----

// Result of a renderer when a logarithm meets a zero or negative value.
inline constexpr int RENDER_LOG_REFUSED = -2;

// dst[k] = log10(src[k]) for k < n through the vector kit. Returns 0, or RENDER_LOG_REFUSED when an
// element is zero (status 18) or negative (status 19). dst is resized to n.
int LogCopy(const double* src, int32_t n, std::vector<double>& dst);

// ---- values to pixels ----

enum class PixelRounding { HalfAwayFromZero, HalfUp };

// Maps n x values (already logarithms on a log axis) to pixels: out[k] = round(u_k + offset),
// where offset is the integer added before rounding (xOffset, or xOffset + L). out is resized.
void MapXToPixels(const GraphWindow* graph, const double* values, int32_t n, int64_t offset,
                  PixelRounding rounding, std::vector<int32_t>& out);
// The same for y: out[k] = round(v_k + offset) with v = y / -yUnitsPerPixel.
void MapYToPixels(const GraphWindow* graph, const double* values, int32_t n, int64_t offset,
                  PixelRounding rounding, std::vector<int32_t>& out);

// ---- pens and brushes of a set ----

// Selects a pen and a brush into the back buffer for one set and, on release (destruction or
// Release()), selects back what they replaced and deletes them unless they are stock objects.
// Either handle may be null (then nothing is selected for it).
class ScopedPenBrush {
public:
    ScopedPenBrush(HDC dc, HPEN pen, bool penIsStock, HBRUSH brush, bool brushIsStock);
    ~ScopedPenBrush();
    ScopedPenBrush(const ScopedPenBrush&) = delete;
    ScopedPenBrush& operator=(const ScopedPenBrush&) = delete;

    HPEN pen() const { return pen_; }
    HBRUSH brush() const { return brush_; }
    // Selects the pen (again) into the back buffer, for renderers that switch objects per figure.
    void SelectPen() const;
    void SelectBrush() const;
    void Release();

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    bool penIsStock_, brushIsStock_;
    HGDIOBJ replacedPen_ = nullptr, replacedBrush_ = nullptr;
    bool released_ = false;
};

// Convention 5: after the last set, the plot border (L, T) -> (R, T) -> (R, B) -> (L, B) -> (L, T)
// with axisPen and plotBrush (white mode: the stock black pen and white brush); both stay selected.
void DrawRendererBorder(GraphWindow* graph);

// ---- renderers, called by Redraw for their chart type (chart lock held) ----

// CHART_LINE: 0 drawn; -1 a polyline was refused; -2 a logarithm was refused.
int DrawLines(GraphWindow* graph);
// CHART_INTERVAL_BARS: 0; -1 more intervals in range than plot columns; -2 a logarithm refused.
int DrawIntervalBars(GraphWindow* graph);
// CHART_CATEGORY_BARS: 0; -2 a logarithm refused.
int DrawCategoryBars(GraphWindow* graph);
// CHART_MARKERS: 0; -2 a logarithm refused.
int DrawMarkers(GraphWindow* graph);
