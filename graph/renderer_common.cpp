/*
 * Turns data values into plot pixels and looks after the drawing objects of the renderers. A set
 * is first narrowed with XRangeOfSet, then passed through LogCopy on a logarithmic axis, then
 * mapped in bulk through MapToPixels. The single-value mappings take no logarithm themselves.
 * ScopedPenBrush holds a set's pen and brush while it is drawn, and DrawRendererBorder comes last.
 */
#include "graph/renderer_common.h"

#include <cmath>

#include "platform/vectorkit/vector_ops.h"

// Testing the fraction avoids the error of floor(x + 0.5), which turns 0.49999999999999994 into 1;
// here it gives 0.
double RoundHalfUp(double x) {
    const double lower = std::floor(x);
    if (x - lower - 0.5 >= 0) return std::ceil(x);
    return lower;
}

int32_t ToPixel(double value) {
    // The bounds lie one beyond the 32-bit range because truncation brings 2147483647.9 back
    // inside it. NaN fails both comparisons, so the negated test catches it before the cast, which
    // would be undefined.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

namespace {

int32_t AddToEdge(int32_t edge, int32_t pixel) {
    const int64_t sum = int64_t{edge} + pixel;
    return sum < INT32_MIN || sum > INT32_MAX ? INT32_MIN : static_cast<int32_t>(sum);
}

// out[k] = round(values[k] / divisor + offset); a divisor of 0 is refused by the vector kit and
// leaves the quotients 0.
void MapToPixels(const double* values, int32_t n, double divisor, int64_t offset,
                 PixelRounding rounding, std::vector<int32_t>& out) {
    out.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
    if (n <= 0) return;
    std::vector<double> mapped(static_cast<size_t>(n), 0.0);
    // A refused division leaves the zeros in place, so with offset 40 every pixel becomes 40.
    vector_divide_constant(values, divisor, mapped.data(), n);
    // The offset goes in before rounding, which matters for halves: -2.5 with offset 10 gives 7.5
    // and then 8, while rounding away from zero first would give 7.
    vector_add_constant_in_place(static_cast<double>(offset), mapped.data(), n);
    if (rounding == PixelRounding::HalfAwayFromZero) {
        vector_round(mapped.data(), mapped.data(), n);
    } else {
        for (double& value : mapped) value = RoundHalfUp(value);
    }
    for (int32_t k = 0; k < n; ++k)
        out[static_cast<size_t>(k)] = ToPixel(mapped[static_cast<size_t>(k)]);
}

}  // namespace

int32_t ValueToPixelX(const GraphWindow* graph, double value) {
    return AddToEdge(graph->plotRect.left,
                     ToPixel(RoundHalfUp(value / graph->xUnitsPerPixel + graph->xOffset)));
}

// Pixel rows grow downward, hence the subtraction: bottom 300, yOffset 0, 2 units per pixel and
// value 5 give -2.5, rounded to -2, so row 298.
int32_t ValueToPixelY(const GraphWindow* graph, double value) {
    return AddToEdge(graph->plotRect.bottom,
                     ToPixel(RoundHalfUp(graph->yOffset - value / graph->yUnitsPerPixel)));
}

int32_t XRangeOfSet(const GraphWindow* graph, const double* starts, const double* ends,
                    int32_t valueCount, int32_t* firstIndex) {
    *firstIndex = 0;
    if (valueCount <= 0 || starts == nullptr || ends == nullptr) return 0;
    // On a log axis a leading zero becomes minus infinity and is skipped, but a negative value
    // becomes NaN and stays in the range, where LogCopy refuses it.
    auto position = [graph](double x) { return graph->logX ? std::log10(x) : x; };
    int32_t first = 0;
    while (first < valueCount && position(starts[first]) < graph->xAxisMin) ++first;
    // Only the ends are trimmed, so the values should be ascending. If all lie below the axis,
    // first equals valueCount and the count is 0.
    int32_t last = valueCount - 1;
    while (last >= first && position(ends[last]) > graph->xAxisMax) --last;
    *firstIndex = first;
    return last - first + 1;
}

int LogCopy(const double* src, int32_t n, std::vector<double>& dst) {
    dst.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
    if (n <= 0) return 0;
    const int status = vector_log10(src, dst.data(), n);
    return status == VECTOR_SINGULARITY || status == VECTOR_DOMAIN ? RENDER_LOG_REFUSED : 0;
}

void MapXToPixels(const GraphWindow* graph, const double* values, int32_t n, int64_t offset,
                  PixelRounding rounding, std::vector<int32_t>& out) {
    MapToPixels(values, n, graph->xUnitsPerPixel, offset, rounding, out);
}

void MapYToPixels(const GraphWindow* graph, const double* values, int32_t n, int64_t offset,
                  PixelRounding rounding, std::vector<int32_t>& out) {
    MapToPixels(values, n, -graph->yUnitsPerPixel, offset, rounding, out);
}

ScopedPenBrush::ScopedPenBrush(HDC dc, HPEN pen, bool penIsStock, HBRUSH brush, bool brushIsStock)
    : dc_(dc), pen_(pen), brush_(brush), penIsStock_(penIsStock), brushIsStock_(brushIsStock) {
    if (pen_ != nullptr) replacedPen_ = SelectObject(dc_, pen_);
    if (brush_ != nullptr) replacedBrush_ = SelectObject(dc_, brush_);
}

ScopedPenBrush::~ScopedPenBrush() { Release(); }

void ScopedPenBrush::SelectPen() const {
    if (pen_ != nullptr) SelectObject(dc_, pen_);
}

void ScopedPenBrush::SelectBrush() const {
    if (brush_ != nullptr) SelectObject(dc_, brush_);
}

// Restores before deleting, because GDI does not delete a pen or brush that is still selected. The
// flag lets the destructor run after an explicit call without deleting twice.
void ScopedPenBrush::Release() {
    if (released_) return;
    released_ = true;
    if (pen_ != nullptr) {
        if (replacedPen_ != nullptr) SelectObject(dc_, replacedPen_);
        if (!penIsStock_) DeleteObject(pen_);
    }
    if (brush_ != nullptr) {
        if (replacedBrush_ != nullptr) SelectObject(dc_, replacedBrush_);
        if (!brushIsStock_) DeleteObject(brush_);
    }
}

void DrawRendererBorder(GraphWindow* graph) {
    HDC dc = graph->memDC;
    if (graph->whiteMode) {
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
    } else {
        SelectObject(dc, graph->axisPen);
        SelectObject(dc, graph->plotBrush);
    }
    const RECT& plot = graph->plotRect;
    // LineTo leaves out its end point, so each corner is drawn as the start of the next side.
    MoveToEx(dc, plot.left, plot.top, nullptr);
    LineTo(dc, plot.right, plot.top);
    LineTo(dc, plot.right, plot.bottom);
    LineTo(dc, plot.left, plot.bottom);
    LineTo(dc, plot.left, plot.top);
}
