/*
 * Paints whole frames into memDC in layers: plot fill, grid, traces, tick marks, then margins and
 * labels, each over the one before. Both redraws share DrawChartFrame and differ in the failure
 * fill and in whether traces are drawn. The Locked functions expect chartLock to be held and only
 * set repaintPending; Redraw and RedrawWithoutData take the lock themselves and finish through
 * ReleaseAndRepaint.
 */
#include "graph/chart_redraw.h"

#include "graph/chart_frame.h"
#include "graph/chart_layout.h"
#include "graph/renderer_common.h"

namespace {

enum class Traces { Draw, Omit };

// Step 1 of both redraws: a failed layout or a sizing loop fills the client area and ends the frame.
bool LayoutForFrame(GraphWindow* graph, HBRUSH failureFill) {
    // The layout is computed before sizing is looked at, so the stored geometry follows the window
    // even while it is being sized.
    if (ComputeLayout(graph) == 0 && !graph->sizing) return true;
    RECT client = {0, 0, 0, 0};
    if (graph->hwnd != nullptr) GetClientRect(graph->hwnd, &client);
    FillRect(graph->memDC, &client, failureFill);
    return false;
}

void FillPlot(GraphWindow* graph) {
    HBRUSH fill =
        graph->whiteMode ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : graph->plotBrush;
    // Without a null pen, Rectangle would also draw an outline.
    ScopedPenBrush nullPen(graph->memDC, CreatePen(PS_NULL, 0, 0), false, nullptr, false);
    SelectObject(graph->memDC, fill);
    const RECT& plot = graph->plotRect;
    Rectangle(graph->memDC, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
}

int DrawChartFrame(GraphWindow* graph, HBRUSH failureFill, Traces traces) {
    if (!LayoutForFrame(graph, failureFill)) return -1;
    FillPlot(graph);
    if (graph->gridOn) DrawGrid(graph);
    if (traces == Traces::Draw) {
        switch (graph->chartType) {
        case CHART_LINE: DrawLines(graph); break;
        case CHART_CATEGORY_BARS: DrawCategoryBars(graph); break;
        case CHART_MARKERS: DrawMarkers(graph); break;
        case CHART_INTERVAL_BARS: DrawIntervalBars(graph); break;
        // Leaves before repaintPending is set, so this frame asks for no repaint of its own.
        default: return -1;
        }
    }
    DrawTickMarks(graph);
    DrawFrame(graph);
    graph->repaintPending = true;
    return graph->chartType;
}

}  // namespace

int RedrawLocked(GraphWindow* graph) {
    return DrawChartFrame(graph, graph->backgroundBrush, Traces::Draw);
}

int RedrawWithoutDataLocked(GraphWindow* graph) {
    HBRUSH failureFill = graph->whiteMode ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                          : graph->backgroundBrush;
    return DrawChartFrame(graph, failureFill, Traces::Omit);
}

// UpdateWindow runs the window's paint handling before it returns, and std::mutex is not
// recursive, so the lock is given up first. The flag and the handle are copied beforehand because
// graph must not be read once the lock is gone.
void ReleaseAndRepaint(GraphWindow* graph, std::unique_lock<std::mutex>& lock) {
    const bool repaint = graph->repaintPending;
    graph->repaintPending = false;
    HWND window = graph->hwnd;
    lock.unlock();
    if (!repaint || window == nullptr) return;
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

int Redraw(GraphWindow* graph) {
    std::unique_lock<std::mutex> lock(graph->chartLock);
    const int result = RedrawLocked(graph);
    ReleaseAndRepaint(graph, lock);
    return result;
}

int RedrawWithoutData(GraphWindow* graph) {
    std::unique_lock<std::mutex> lock(graph->chartLock);
    const int result = RedrawWithoutDataLocked(graph);
    ReleaseAndRepaint(graph, lock);
    return result;
}

// Only computes the scale; the new range shows with the next redraw.
int SetRange(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return SetRangeLocked(graph, xMin, xMax, yMin, yMax);
}
