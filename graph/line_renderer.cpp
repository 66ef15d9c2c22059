// The line renderer: one polyline per visible data set, or, when a set has more points in the x
// range than the plot has columns, the outline and fill of its per-column minimum/maximum envelope.

#include "graph/line_renderer.h"

#include <vector>

#include "graph/renderer_common.h"

int32_t BuildEnvelope(const std::vector<int32_t>& px, const std::vector<int32_t>& py,
                      int32_t columnCount, std::vector<POINT>& q) {
    const size_t size = 2 * static_cast<size_t>(columnCount);
    q.assign(size, POINT{0, 0});
    auto bottom = [&q, size](size_t column) -> POINT& { return q[size - 1 - column]; };
    q[0] = bottom(0) = POINT{px[0], py[0]};
    size_t column = 0;
    for (size_t k = 0; k < px.size(); ++k) {
        if (px[k] == q[column].x) {
            if (py[k] < q[column].y) q[column].y = py[k];
            if (py[k] > bottom(column).y) bottom(column).y = py[k];
        } else if (column + 1 >= static_cast<size_t>(columnCount)) {
            break;  // W columns kept: the remaining points are left out
        } else {
            ++column;
            q[column] = bottom(column) = POINT{px[k], py[k]};
        }
    }
    const size_t kept = column + 1;
    if (kept < static_cast<size_t>(columnCount)) {
        // Move the bottoms down next to the tops; the ranges may overlap.
        for (size_t i = 0; i < kept; ++i) q[kept + i] = q[size - kept + i];
    }
    return static_cast<int32_t>(2 * kept);
}

namespace {

constexpr int POLYLINE_REFUSED = -1;

// Draws one set; 0, POLYLINE_REFUSED or RENDER_LOG_REFUSED. Every temporary and drawing object
// of the set is released on return.
int DrawLineSet(GraphWindow* graph, const DataSet* set) {
    if (set->xValues == nullptr || set->yValues == nullptr) return 0;  // made for category bars
    int32_t first = 0;
    const int32_t n = XRangeOfSet(graph, set->xValues, set->xValues, set->valueCount, &first);
    const double* x = set->xValues + first;
    const double* y = set->yValues + first;
    std::vector<double> logX, logY;
    if (set->valueCount > 0) {
        if (graph->logX) {
            if (LogCopy(x, n, logX) != 0) return RENDER_LOG_REFUSED;
            x = logX.data();
        }
        if (graph->logY) {
            if (LogCopy(y, n, logY) != 0) return RENDER_LOG_REFUSED;
            y = logY.data();
        }
    }
    const RECT& plot = graph->plotRect;
    const int64_t columns = int64_t{plot.right} - plot.left + 1;
    const bool envelope = n > columns;
    std::vector<int32_t> px, py;
    std::vector<POINT> points;
    int32_t pointCount = n;
    if (envelope) {
        MapXToPixels(graph, x, n, int64_t{graph->xOffset} + plot.left,
                     PixelRounding::HalfAwayFromZero, px);
        MapYToPixels(graph, y, n, int64_t{graph->yOffset} + plot.bottom,
                     PixelRounding::HalfAwayFromZero, py);
        pointCount = BuildEnvelope(px, py, static_cast<int32_t>(columns), points);
    } else {
        MapXToPixels(graph, x, n, graph->xOffset, PixelRounding::HalfAwayFromZero, px);
        MapYToPixels(graph, y, n, graph->yOffset, PixelRounding::HalfAwayFromZero, py);
        points.resize(static_cast<size_t>(n > 0 ? n : 0));
        for (size_t k = 0; k < points.size(); ++k) {
            points[k] = POINT{static_cast<LONG>(int64_t{plot.left} + px[k]),
                              static_cast<LONG>(int64_t{plot.bottom} + py[k])};
        }
    }
    ScopedPenBrush objects(graph->memDC, CreatePen(set->penStyle, set->penWidth, set->colour),
                           false, CreateSolidBrush(set->colour), false);
    if (Polyline(graph->memDC, points.data(), pointCount) == 0) return POLYLINE_REFUSED;
    if (envelope) {
        // A first column of one row repeats its point at both ends: leave the repeat out.
        const POINT& start = points[0];
        const POINT& end = points[static_cast<size_t>(pointCount) - 1];
        const bool closed = start.x == end.x && start.y == end.y;
        HRGN fill = CreatePolygonRgn(points.data() + (closed ? 1 : 0),
                                     pointCount - (closed ? 1 : 0), WINDING);
        if (fill != nullptr) {
            FillRgn(graph->memDC, fill, objects.brush());
            DeleteObject(fill);
        }
    }
    return 0;
}

}  // namespace

int DrawLines(GraphWindow* graph) {
    if (graph->dataSets.empty()) return 0;
    for (size_t p = 0; p < graph->dataSets.size(); ++p) {
        const size_t index =
            p < graph->drawOrder.size() ? static_cast<size_t>(graph->drawOrder[p]) : p;
        if (index >= graph->dataSets.size()) continue;
        const DataSet* set = graph->dataSets[index];
        if (set->visible != 1) continue;
        const int result = DrawLineSet(graph, set);
        if (result != 0) return result;
    }
    DrawRendererBorder(graph);
    return 0;
}
