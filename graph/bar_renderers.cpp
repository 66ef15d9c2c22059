#include "graph/bar_renderers.h"

#include <cstdint>
#include <vector>

namespace {

// Client coordinates are summed in 64 bits (a mapped value may be INT32_MIN) and handed to the
// drawing layer as 32-bit values, wrapping as the 32-bit sums of the platform would.
int32_t Coordinate(int64_t value) { return static_cast<int32_t>(value); }

// The values one axis maps: the set's own values (from index first on), or their common
// logarithms on a logarithmic axis. Returns false when a logarithm met a zero or negative value.
bool AxisValues(const double* values, int32_t first, int32_t n, bool logarithmic,
                std::vector<double>& logCopy, const double** mapped) {
    *mapped = values == nullptr ? nullptr : values + first;
    if (!logarithmic || *mapped == nullptr) return true;
    if (LogCopy(*mapped, n, logCopy) == RENDER_LOG_REFUSED) return false;
    *mapped = logCopy.data();
    return true;
}

// Makes and selects the pen and the brush of one set: from the set's colour, or the stock black
// pen and white brush in white mode; the brush only withBrush.
ScopedPenBrush SelectSetObjects(const GraphWindow* graph, const DataSet* set, int32_t penStyle,
                                int32_t penWidth, bool withBrush) {
    if (graph->whiteMode) {
        return ScopedPenBrush(
            graph->memDC, static_cast<HPEN>(GetStockObject(BLACK_PEN)), true,
            withBrush ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : nullptr, true);
    }
    return ScopedPenBrush(graph->memDC, CreatePen(penStyle, penWidth, set->colour), false,
                          withBrush ? CreateSolidBrush(set->colour) : nullptr, false);
}

// One bar from its four computed edges: filled with the set's brush; in white mode outlined with
// the black pen too. The edges are passed as computed, inverted or empty ones included.
void DrawBar(const GraphWindow* graph, const ScopedPenBrush& objects, int64_t left, int64_t top,
             int64_t right, int64_t bottom) {
    const RECT bar = {Coordinate(left), Coordinate(top), Coordinate(right), Coordinate(bottom)};
    objects.SelectBrush();
    FillRect(graph->memDC, &bar, objects.brush());
    if (graph->whiteMode) {
        objects.SelectPen();
        Rectangle(graph->memDC, bar.left, bar.top, bar.right, bar.bottom);
    }
}

// A peak mark: a line in the set's pen on row y from column left up to (not including) right.
void DrawPeakMark(const GraphWindow* graph, const ScopedPenBrush& objects, int64_t left,
                  int64_t right, int64_t y) {
    MoveToEx(graph->memDC, Coordinate(left), Coordinate(y), nullptr);
    objects.SelectPen();
    LineTo(graph->memDC, Coordinate(right), Coordinate(y));
}

void DrawLineSegment(HDC dc, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    MoveToEx(dc, Coordinate(x1), Coordinate(y1), nullptr);
    LineTo(dc, Coordinate(x2), Coordinate(y2));
}

// One marker centred on (x, y) in the selected pen and brush.
void DrawMarker(HDC dc, int32_t style, int64_t x, int64_t y) {
    switch (style) {
    case MARKER_DOT: DrawLineSegment(dc, x - 1, y - 1, x, y); break;
    case MARKER_CROSS:
        DrawLineSegment(dc, x - 2, y - 2, x + 3, y + 3);
        DrawLineSegment(dc, x - 2, y + 2, x + 3, y - 3);
        break;
    case MARKER_PLUS:
    case MARKER_PLUS_ALIAS:
        DrawLineSegment(dc, x - 3, y, x + 4, y);
        DrawLineSegment(dc, x, y - 3, x, y + 4);
        break;
    case MARKER_CIRCLE:
        Ellipse(dc, Coordinate(x - 3), Coordinate(y - 3), Coordinate(x + 3), Coordinate(y + 3));
        break;
    case MARKER_SQUARE:
        Rectangle(dc, Coordinate(x - 3), Coordinate(y - 3), Coordinate(x + 3), Coordinate(y + 3));
        break;
    default: break;
    }
}

// Draws every set in list order, then the border. A set whose drawing returns non-zero ends the
// renderer with that result: the later sets and the border stay undrawn.
template <typename DrawSet>
int DrawEverySet(GraphWindow* graph, DrawSet drawSet) {
    if (graph->dataSets.empty()) return 0;
    for (const DataSet* set : graph->dataSets) {
        const int result = drawSet(graph, set);
        if (result != 0) return result;
    }
    DrawRendererBorder(graph);
    return 0;
}

int DrawIntervalSet(GraphWindow* graph, const DataSet* set) {
    // A set made for another chart type has no interval ends: nothing to draw for it.
    if (set->valueCount > 0 &&
        (set->xValues == nullptr || set->xEndValues == nullptr || set->yValues == nullptr)) {
        return 0;
    }
    const RECT& plot = graph->plotRect;
    int32_t first = 0;
    const int32_t n = XRangeOfSet(graph, set->xValues, set->xEndValues, set->valueCount, &first);
    const bool hasPeaks = set->peakValues != nullptr;

    std::vector<double> logStarts, logEnds, logValues, logPeaks;
    const double *starts, *ends, *values, *peaks;
    if (!AxisValues(set->xValues, first, n, graph->logX, logStarts, &starts) ||
        !AxisValues(set->xEndValues, first, n, graph->logX, logEnds, &ends) ||
        !AxisValues(set->yValues, first, n, graph->logY, logValues, &values) ||
        !AxisValues(set->peakValues, first, n, graph->logY, logPeaks, &peaks)) {
        return RENDER_LOG_REFUSED;
    }
    // No envelope for bars: a set with more intervals than columns is refused.
    if (n > int64_t{plot.right} - plot.left + 1) return -1;

    std::vector<int32_t> startColumns, endColumns, valueRows, peakRows;
    const auto rounding = PixelRounding::HalfAwayFromZero;
    MapXToPixels(graph, starts, n, graph->xOffset, rounding, startColumns);
    MapXToPixels(graph, ends, n, graph->xOffset, rounding, endColumns);
    MapYToPixels(graph, values, n, graph->yOffset, rounding, valueRows);
    if (hasPeaks) MapYToPixels(graph, peaks, n, graph->yOffset, rounding, peakRows);

    // Dotted pen for the peak marks; white mode outlines the bars and marks with the black pen.
    const ScopedPenBrush objects = SelectSetObjects(graph, set, PS_DOT, 1, true);
    SetBkMode(graph->memDC, TRANSPARENT);
    // The zero line: the row of the value 0 (of the exponent 0 on a logarithmic axis).
    const int64_t zeroRow = int64_t{plot.bottom} + graph->yOffset;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t left = int64_t{plot.left} + startColumns[k] + 1;
        const int64_t right = int64_t{plot.left} + endColumns[k] - 1;
        DrawBar(graph, objects, left, int64_t{plot.bottom} + valueRows[k], right, zeroRow);
        if (hasPeaks) {
            DrawPeakMark(graph, objects, left, right, int64_t{plot.bottom} + peakRows[k] - 1);
        }
    }
    return 0;
}

int DrawCategorySet(GraphWindow* graph, const DataSet* set) {
    const int32_t n = set->valueCount;
    if (n <= 0 || set->yValues == nullptr) return 0;  // nothing is made for an empty set
    const RECT& plot = graph->plotRect;
    const bool hasPeaks = set->peakValues != nullptr;

    std::vector<double> logValues, logPeaks;
    const double *values, *peaks;
    if (!AxisValues(set->yValues, 0, n, graph->logY, logValues, &values) ||
        !AxisValues(set->peakValues, 0, n, graph->logY, logPeaks, &peaks)) {
        return RENDER_LOG_REFUSED;
    }

    // Bars round half up; their peak marks round halves away from zero.
    std::vector<int32_t> valueRows, peakRows;
    MapYToPixels(graph, values, n, graph->yOffset, PixelRounding::HalfUp, valueRows);
    if (hasPeaks) {
        MapYToPixels(graph, peaks, n, graph->yOffset, PixelRounding::HalfAwayFromZero, peakRows);
    }
    SetBkMode(graph->memDC, TRANSPARENT);

    const double slotWidth = static_cast<double>(int64_t{plot.right} - plot.left) / n;
    // On a logarithmic axis reqYMin is read as a decade exponent, as the axis ends are.
    const int64_t baseRow = ValueToPixelY(graph, graph->reqYMin);
    const auto slotEdge = [&](int32_t k) {
        return int64_t{plot.left} + ToPixel(RoundHalfUp(k * slotWidth));
    };
    if (slotWidth > 1) {
        const int64_t gap = slotWidth > 4 ? 1 : 0;
        const ScopedPenBrush objects = SelectSetObjects(graph, set, PS_DOT, 1, true);
        for (int32_t k = 0; k < n; ++k) {
            const int64_t left = slotEdge(k) + gap;
            const int64_t right = slotEdge(k + 1) - gap;
            DrawBar(graph, objects, left, int64_t{plot.bottom} + valueRows[k], right, baseRow);
            if (hasPeaks) {
                DrawPeakMark(graph, objects, left, right, int64_t{plot.bottom} + peakRows[k] - 1);
            }
        }
        return 0;
    }
    // Slots of one pixel or less: a one-pixel stem per value, several per column when w < 1.
    const ScopedPenBrush objects = SelectSetObjects(graph, set, PS_SOLID, 1, false);
    for (int32_t k = 0; k < n; ++k) {
        const int64_t x = slotEdge(k);
        DrawLineSegment(graph->memDC, x, baseRow, x, int64_t{plot.bottom} + valueRows[k]);
        if (hasPeaks) {
            // The peak pixel keeps the set's colour in white mode too.
            SetPixel(graph->memDC, Coordinate(x),
                     Coordinate(int64_t{plot.bottom} + peakRows[k] - 1), set->colour);
        }
    }
    return 0;
}

int DrawMarkerSet(GraphWindow* graph, const DataSet* set) {
    // A category set has no x values: nothing to draw for it.
    if (set->valueCount > 0 && (set->xValues == nullptr || set->yValues == nullptr)) return 0;
    const RECT& plot = graph->plotRect;
    int32_t first = 0;
    const int32_t n = XRangeOfSet(graph, set->xValues, set->xValues, set->valueCount, &first);

    std::vector<double> logXs, logYs;
    const double *xs, *ys;
    if (!AxisValues(set->xValues, first, n, graph->logX, logXs, &xs) ||
        !AxisValues(set->yValues, first, n, graph->logY, logYs, &ys)) {
        return RENDER_LOG_REFUSED;
    }

    std::vector<int32_t> columns, rows;
    MapXToPixels(graph, xs, n, graph->xOffset, PixelRounding::HalfUp, columns);
    MapYToPixels(graph, ys, n, graph->yOffset, PixelRounding::HalfUp, rows);

    const ScopedPenBrush objects = SelectSetObjects(graph, set, set->penStyle, set->penWidth, true);
    for (int32_t k = 0; k < n; ++k) {
        DrawMarker(graph->memDC, set->markerStyle, int64_t{plot.left} + columns[k],
                   int64_t{plot.bottom} + rows[k]);
    }
    return 0;
}

}  // namespace

int DrawIntervalBars(GraphWindow* graph) { return DrawEverySet(graph, DrawIntervalSet); }

int DrawCategoryBars(GraphWindow* graph) { return DrawEverySet(graph, DrawCategorySet); }

int DrawMarkers(GraphWindow* graph) { return DrawEverySet(graph, DrawMarkerSet); }
