// The chart window: creation and release of its window and drawing objects, the window procedure,
// and the locked entry points of the data-set and text calls.

#include "graph/graph_window.h"

#include <cstring>

#include "graph/chart_frame.h"
#include "graph/chart_layout.h"
#include "graph/chart_redraw.h"
#include "graph/data_sets.h"

namespace {

constexpr LONG GREY_165 = 165;

// A negative height asks Windows for a character height without the internal leading. Points
// become pixels at the screen's vertical resolution: 12 points at 96 pixels per inch give 12 * 96
// / 72 = 16, so height is -16. The escapement counts tenths of a degree and also serves as the
// glyph orientation, so 900 turns the whole line to run upwards.
HFONT MakeFont(HDC screen, int32_t points, const char* face, int escapement) {
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    return CreateFontA(height, 0, escapement, escapement, 1, FALSE, FALSE, FALSE, ANSI_CHARSET, 0,
                       0, 0, 0, face);
}

// Windows accepts a cosmetic pen only with width 1, and for a BS_SOLID brush it ignores the hatch
// member.
HPEN MakeDottedPen(COLORREF colour) {
    LOGBRUSH brush;
    brush.lbStyle = BS_SOLID;
    brush.lbColor = colour;
    brush.lbHatch = 1;
    return ExtCreatePen(PS_DOT | PS_COSMETIC, 1, &brush, 0, nullptr);
}

// Registers the chart's class for the instance, or finds it registered already.
bool ObtainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass;
    // The zeroed fields include hbrBackground. With no class brush, DefWindowProcA erases nothing,
    // and the client area shows only what WM_PAINT copies from the back buffer.
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = GraphWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = GRAPH_WINDOW_CLASS;
    // Registration fails when an earlier chart of the same instance has already registered the
    // name. The lookup below turns that case into success and leaves false for a class that really
    // cannot be had.
    if (RegisterClassExA(&windowClass) != 0) return true;
    WNDCLASSEXA existing;
    std::memset(&existing, 0, sizeof existing);
    existing.cbSize = sizeof existing;
    return GetClassInfoExA(instance, GRAPH_WINDOW_CLASS, &existing) != 0;
}

// The instance the chart's class and window belong to: the module of the owner's window.
HINSTANCE OwnerInstance(HWND parent) {
    // A null parent, or a window that reports no instance, falls through to the module of the
    // process's executable.
    if (parent != nullptr) {
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
        if (instance != nullptr) return instance;
    }
    return GetModuleHandleA(nullptr);
}

// Takes the handle by reference so that the caller's field becomes null after deletion. A null
// handle is skipped, so calling this again on the same field does nothing. It suits pens, brushes,
// fonts and regions; a device context needs DeleteDC instead.
template <typename Handle>
void DeleteAndClear(Handle& object) {
    if (object != nullptr) DeleteObject(object);
    object = nullptr;
}

// Gives null until OnCreate has stored the record, so messages that reach the window before
// WM_CREATE find no chart. That is why the window procedure tests the result in each branch that
// uses it.
GraphWindow* BoundRecord(HWND window) {
    return reinterpret_cast<GraphWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Runs inside CreateWindowExA, with the lock taken by the WM_CREATE branch. It binds the record to
// the window and makes the memory DC, both of which the later OnSize and OnPaint rely on.
void OnCreate(GraphWindow* graph, HWND window) {
    if (window == nullptr) return;
    graph->hwnd = window;
    graph->sizing = false;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(graph));
    HDC windowDC = GetDC(window);
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    graph->memDC = CreateCompatibleDC(windowDC);
    // The bitmap is made compatible with the window's DC, not with memDC: a new memory DC holds a
    // one-pixel monochrome bitmap, and a buffer matched to it would have no colours. The bitmap
    // pushed out here is kept, because it must be selected back before the DC is deleted.
    HBITMAP backBuffer = CreateCompatibleBitmap(windowDC, client.right, client.bottom);
    graph->memDCInitialBitmap = static_cast<HBITMAP>(SelectObject(graph->memDC, backBuffer));
    ReleaseDC(window, windowDC);
}

// A new back buffer of the client size (the one it replaces is deleted), layout and frame.
void OnSize(GraphWindow* graph, HWND window) {
    HDC windowDC = GetDC(window);
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    HBITMAP backBuffer = CreateCompatibleBitmap(windowDC, client.right, client.bottom);
    // The new bitmap goes in before the old one is deleted, since GDI does not delete a bitmap
    // that is still selected into a DC. The DC's own initial bitmap is never deleted here;
    // DestroyGraphWindow still needs it.
    HGDIOBJ replaced = SelectObject(graph->memDC, backBuffer);
    if (replaced != nullptr && replaced != graph->memDCInitialBitmap) DeleteObject(replaced);
    ReleaseDC(window, windowDC);
    ComputeLayout(graph);
    DrawFrame(graph);
}

// Colour of the sizing notice: each channel of the plot colour moved by 128, modulo 255.
COLORREF SizingNoticeColour(COLORREF plot) {
    return RGB((GetRValue(plot) + 128) % 255, (GetGValue(plot) + 128) % 255,
               (GetBValue(plot) + 128) % 255);
}

// The caller holds the chart lock. Normally this only copies the damaged rectangle out of the back
// buffer; during a sizing loop it first draws the notice into that buffer, over the plot area.
void OnPaint(GraphWindow* graph, HDC paintDC, const RECT& paintRect) {
    HDC dc = graph->memDC;
    if (graph->sizing) {
        const RECT& plot = graph->plotRect;
        // plotRect includes its right and bottom edges, while FillRect leaves those of its
        // rectangle out, hence the added 1: a plot from 60 to 459 is filled with a right edge of
        // 460.
        RECT area = {plot.left, plot.top, plot.right + 1, plot.bottom + 1};
        FillRect(
            dc, &area,
            graph->whiteMode ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : graph->plotBrush);
        SetBkMode(dc, OPAQUE);
        SelectObject(dc, graph->xLabelFont);
        const COLORREF plotColour = graph->graphStyle->plotColour;
        SetBkColor(dc, graph->whiteMode ? RGB(255, 255, 255) : plotColour);
        SetTextColor(dc, graph->whiteMode ? RGB(0, 0, 0) : SizingNoticeColour(plotColour));
        const int length = static_cast<int>(std::strlen(GRAPH_SIZING_NOTICE));
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, GRAPH_SIZING_NOTICE, length, &extent);
        // The plot's left edge is taken as marginX. With a plot from 60 to 460, marginX 60 and a
        // notice 100 pixels wide, x is 200 + 60 - 50 = 210, which centres the notice on 260.
        const int x = (plot.right - plot.left) / 2 + graph->marginX - extent.cx / 2;
        const int y = (plot.bottom - plot.top) / 2 + graph->marginY;
        TextOutA(dc, x, y, GRAPH_SIZING_NOTICE, length);
    }
    // Source and destination use the same coordinates because the back buffer has the size of the
    // client area.
    BitBlt(paintDC, paintRect.left, paintRect.top, paintRect.right - paintRect.left,
           paintRect.bottom - paintRect.top, dc, paintRect.left, paintRect.top, SRCCOPY);
}

// Looks at peakMode, not at whether peak arrays exist. WM_EXITSIZEMOVE uses the answer to decide
// whether the peak timer has to run again.
bool AnySetHoldsPeaks(const GraphWindow* graph) {
    for (const DataSet* set : graph->dataSets) {
        if (set->peakMode != PEAK_OFF) return true;
    }
    return false;
}

// Uses a unique_lock because ReleaseAndRepaint must be able to give the lock up before the window
// repaints: WM_PAINT takes the same lock, and std::mutex cannot be locked twice by one thread.
LRESULT OnRefresh(GraphWindow* graph) {
    std::unique_lock<std::mutex> lock(graph->chartLock);
    if (graph->runState == GRAPH_RUNNING) {
        RedrawLocked(graph);
    } else {
        if (!graph->dataSets.empty()) {
            DataSet* first = graph->dataSets.front();
            // Only the first set is cleared, and only if its owner made a peak array. The peaks
            // become 0.0, not PEAK_RESET_VALUE, and the hold counters keep their values.
            if (first->peakValues != nullptr) {
                for (int32_t i = 0; i < first->valueCount; ++i) first->peakValues[i] = 0.0;
            }
        }
        RedrawWithoutDataLocked(graph);
    }
    ReleaseAndRepaint(graph, lock);
    return 0;
}

// Replaces the text of one standard kind (title, x unit, x label), measured in its font.
int SetStandardText(GraphWindow* graph, const char* text, int32_t kind, int32_t id) {
    // Held from the measuring to the insertion, so no frame can be drawn between the removal of
    // the old text and the arrival of the new one. The Locked forms are called below because the
    // public ones would lock again.
    std::lock_guard<std::mutex> lock(graph->chartLock);
    HRGN region = kind == TEXT_TITLE ? graph->topRegion : graph->bottomRegion;
    HFONT font = kind == TEXT_TITLE    ? graph->titleFont
                 : kind == TEXT_X_UNIT ? graph->xLabelFont
                                       : graph->axisTitleFont;
    RECT box = {0, 0, 0, 0};
    GetRgnBox(region, &box);
    const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
    // The extent is measured with whichever font is selected in the DC, so this selection must
    // come before the measuring call.
    SelectObject(graph->memDC, font);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(graph->memDC, text, static_cast<int>(std::strlen(text)), &extent);
    const RECT& plot = graph->plotRect;
    int32_t anchorX = 0, anchorY = 0;
    switch (kind) {
    case TEXT_TITLE:
        // Centres on the top margin's box, counted from the plot's left edge less marginX. With
        // plot.left 60, marginX 60, bw 600, plot.top 40 and bh 40 the anchor is (300, 20).
        anchorX = plot.left - graph->marginX + bw / 2;
        anchorY = plot.top - bh / 2;
        break;
    case TEXT_X_UNIT:
        anchorX = plot.right + graph->marginX / 3;
        anchorY = plot.bottom + bh / 2;
        break;
    default:  // TEXT_X_LABEL
        anchorX = plot.left + bw / 2;
        anchorY = plot.bottom + bh / 2;
        break;
    }
    // The result is ignored: on the first call no text has this id yet. Removing before adding
    // keeps repeated calls from piling up texts under one id.
    RemoveTextLocked(graph, id);
    return AddTextLocked(graph, text, anchorX, anchorY, extent.cx, extent.cy, kind, id);
}

}  // namespace

// Takes no lock itself: the window's creation messages arrive on this thread during
// CreateWindowExA and lock the record in the window procedure, so holding chartLock here would
// deadlock. chartType, logX and logY are not touched and keep what the owner wrote.
GraphWindow* CreateGraphWindow(GraphWindow* graph, HWND parent, int32_t width, int32_t height,
                               const GraphStyle* style, float plotFraction) {
    // Creation values also for a record that held an earlier, destroyed chart.
    graph->dataSets.clear();
    // Clearing the lists drops the pointers without releasing what they point to, so a record that
    // still holds sets or texts must go through DestroyGraphWindow first.
    graph->texts.clear();
    graph->reqXMin = graph->reqXMax = graph->reqYMin = graph->reqYMax = 0.0;
    graph->xAxisMin = graph->xAxisMax = graph->xUnitsPerPixel = 0.0;
    graph->yAxisMin = graph->yAxisMax = graph->yUnitsPerPixel = 0.0;
    graph->xOffset = graph->yOffset = 0;
    graph->plotRect = {0, 0, 0, 0};
    graph->xTickCount = graph->yTickCount = 0;
    graph->xMinorPerInterval = graph->yMinorPerInterval = 0;
    graph->marginX = graph->marginY = 0;
    graph->xTickLength = graph->yTickLength = graph->xLabelGap = graph->yLabelGap = 0;
    graph->plotRegion = graph->bottomRegion = graph->leftRegion = nullptr;
    graph->topRegion = graph->rightRegion = nullptr;
    graph->repaintPending = false;
    graph->hinstance = OwnerInstance(parent);
    graph->hwnd = nullptr;
    graph->parentHwnd = parent;
    graph->graphStyle = style;
    graph->plotFraction = static_cast<double>(plotFraction);
    graph->runState = GRAPH_RUNNING;
    graph->whiteMode = false;
    graph->gridOn = 0;
    graph->sizing = false;
    graph->timerId = 0;

    // The screen's DC is needed only for its vertical resolution; the fonts stay valid after it is
    // released.
    HDC screen = GetDC(nullptr);
    graph->titleFont = MakeFont(screen, style->titleFontSize, style->titleFontFace, 0);
    graph->xLabelFont = MakeFont(screen, style->labelFontSize, style->labelFontFace, 0);
    graph->yLabelFont = MakeFont(screen, style->labelFontSize, style->labelFontFace, 0);
    graph->axisTitleFont = MakeFont(screen, style->axisTitleFontSize, style->axisTitleFontFace, 0);
    graph->axisTitleFontVertical =
        MakeFont(screen, style->axisTitleFontSize, style->axisTitleFontFace, 900);
    graph->noteFont = MakeFont(screen, style->noteFontSize, style->noteFontFace, 0);
    ReleaseDC(nullptr, screen);

    graph->backgroundBrush = CreateSolidBrush(style->backgroundColour);
    graph->plotBrush = CreateSolidBrush(style->plotColour);
    graph->axisPen = CreatePen(PS_SOLID, style->axisPenWidth, style->axisColour);
    graph->gridPen = MakeDottedPen(style->gridColour);
    graph->gridPenWhite = MakeDottedPen(RGB(GREY_165, GREY_165, GREY_165));
    // Stays null unless OnCreate runs, which lets DestroyGraphWindow tell whether there is a back
    // buffer to release.
    graph->memDC = nullptr;

    // The fonts, brushes and pens already exist at this point, so a chart without a window must
    // still be passed to DestroyGraphWindow.
    if (!ObtainWindowClass(graph->hinstance)) return graph;
    // The last argument comes back as lpCreateParams in WM_CREATE, which is how the window
    // procedure learns which record belongs to the new window. A child window needs a parent, so a
    // null parent makes the creation fail.
    HWND window =
        CreateWindowExA(0, GRAPH_WINDOW_CLASS, nullptr,
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER, 0, 0,
                        width, height, parent, nullptr, graph->hinstance, graph);
    graph->hwnd = window;
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return graph;
}

// Works in three steps: the sets go and hwnd is cleared under the lock, the window is destroyed
// without it, then the drawing objects and texts go under the lock again. The drawing objects
// outlast the window so that its last messages still find them. It must run on the thread that
// created the window, as DestroyWindow requires.
void DestroyGraphWindow(GraphWindow* graph) {
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(graph->chartLock);
        for (DataSet* set : graph->dataSets) {
            // FreeDataSet releases only what the set owns, so the record itself is deleted here.
            FreeDataSet(set);
            delete set;
        }
        graph->dataSets.clear();
        window = graph->hwnd;
        graph->hwnd = nullptr;
        // No KillTimer is needed, because Windows removes a window's timers when the window is
        // destroyed.
        graph->timerId = 0;
    }
    // Outside the lock: destruction sends the window its last messages.
    if (window != nullptr) DestroyWindow(window);

    std::lock_guard<std::mutex> lock(graph->chartLock);
    if (graph->memDC != nullptr) {
        // Selecting the initial bitmap back frees the back buffer from the DC, so that both can be
        // deleted.
        HGDIOBJ backBuffer = SelectObject(graph->memDC, graph->memDCInitialBitmap);
        if (backBuffer != nullptr && backBuffer != graph->memDCInitialBitmap)
            DeleteObject(backBuffer);
        DeleteDC(graph->memDC);
        graph->memDC = nullptr;
        graph->memDCInitialBitmap = nullptr;
    }
    DeleteAndClear(graph->titleFont);
    DeleteAndClear(graph->xLabelFont);
    DeleteAndClear(graph->yLabelFont);
    DeleteAndClear(graph->axisTitleFont);
    DeleteAndClear(graph->axisTitleFontVertical);
    DeleteAndClear(graph->noteFont);
    DeleteAndClear(graph->backgroundBrush);
    DeleteAndClear(graph->plotBrush);
    DeleteAndClear(graph->axisPen);
    DeleteAndClear(graph->gridPen);
    DeleteAndClear(graph->gridPenWhite);
    for (HRGN* region : {&graph->plotRegion, &graph->bottomRegion, &graph->leftRegion,
                         &graph->topRegion, &graph->rightRegion}) {
        DeleteAndClear(*region);
    }
    graph->xTickValues = {};
    graph->yTickValues = {};
    graph->xLabelFormat = {};
    graph->yLabelFormat = {};
    graph->xTickSegments = {};
    graph->yTickSegments = {};
    graph->drawOrder = {};
    graph->drawPriorities = {};
    graph->xTickCount = graph->yTickCount = 0;
    // FreeGraphText releases the record along with its text, so no delete follows, unlike for the
    // data sets.
    for (GraphText* text : graph->texts) FreeGraphText(text);
    graph->texts = {};
    graph->dataSets = {};
}

LRESULT CALLBACK GraphWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GraphWindow* graph = BoundRecord(window);
    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCTA* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The record comes from the creation parameters because the window is not bound to it yet
        // and graph is still null here.
        if (creation != nullptr && creation->lpCreateParams != nullptr) {
            GraphWindow* record = static_cast<GraphWindow*>(creation->lpCreateParams);
            std::lock_guard<std::mutex> lock(record->chartLock);
            OnCreate(record, window);
        }
        // Windows abandons the creation only on -1, so 1 lets it go on.
        return 1;
    }
    case WM_MOVE:
        if (graph != nullptr) UpdateWindow(window);
        return 1;
    case WM_SIZE:
        if (graph != nullptr) {
            // The first WM_SIZE, sent during creation, gives the chart its first layout and frame;
            // later ones replace the back buffer to match the new client area.
            std::unique_lock<std::mutex> lock(graph->chartLock);
            OnSize(graph, window);
            ReleaseAndRepaint(graph, lock);
        }
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even without a record: they mark the area as painted, and
        // without them Windows would keep generating WM_PAINT.
        HDC paintDC = BeginPaint(window, &paint);
        if (graph != nullptr) {
            std::lock_guard<std::mutex> lock(graph->chartLock);
            OnPaint(graph, paintDC, paint.rcPaint);
        }
        EndPaint(window, &paint);
        return 1;
    }
    case WM_TIMER:
        if (graph != nullptr && wParam == PEAK_TIMER) {
            std::lock_guard<std::mutex> lock(graph->chartLock);
            // Only the counters and peaks change here; no redraw is asked for, so the effect shows
            // in a later frame.
            AgePeakHoldCounters(graph);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return 1;
    case WM_ENTERSIZEMOVE:
        if (graph != nullptr) {
            std::unique_lock<std::mutex> lock(graph->chartLock);
            // Peaks do not age while the user drags, because the timer stops here and starts again
            // only in WM_EXITSIZEMOVE. Clearing timerId is what allows that restart.
            if (graph->timerId != 0) {
                KillTimer(window, PEAK_TIMER);
                graph->timerId = 0;
            }
            graph->sizing = true;
            OnSize(graph, window);
            ReleaseAndRepaint(graph, lock);
        }
        return 0;
    case WM_EXITSIZEMOVE:
        if (graph != nullptr) {
            std::unique_lock<std::mutex> lock(graph->chartLock);
            // Must be cleared before RedrawLocked, since a chart in a sizing loop refuses to draw
            // its traces.
            graph->sizing = false;
            if (AnySetHoldsPeaks(graph) && graph->timerId == 0) {
                graph->timerId = SetTimer(window, PEAK_TIMER, PEAK_TIMER_PERIOD_MS, nullptr);
            }
            // The new plot size calls for new scaling. It starts from the ranges last requested,
            // not from the current axis ends, which are already rounded and are exponents on a
            // logarithmic axis.
            SetRangeLocked(graph, graph->reqXMin, graph->reqXMax, graph->reqYMin, graph->reqYMax);
            RedrawLocked(graph);
            ReleaseAndRepaint(graph, lock);
        }
        return 0;
    case WM_GRAPH_REFRESH: return graph != nullptr ? OnRefresh(graph) : 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---- locked entry points ----

int AddDataSet(GraphWindow* graph, const char* name, int32_t count, COLORREF colour) {
    // Each public call here holds the lock for the whole of its Locked body. Code that already
    // holds chartLock must call the Locked form directly, because std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return AddDataSetLocked(graph, name, count, colour);
}

int RemoveFirstDataSet(GraphWindow* graph) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return RemoveFirstDataSetLocked(graph);
}

int UpdateFirstDataSet(GraphWindow* graph, const double* x, const double* y, int32_t count) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return UpdateFirstDataSetLocked(graph, x, y, count);
}

// A bare nullptr as second argument fits both overloads equally well and does not compile; cast it
// to the pointer type that is meant.
int UpdateFirstDataSet(GraphWindow* graph, const char* const* names, const double* y,
                       int32_t count) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return UpdateFirstCategoryDataSetLocked(graph, names, y, count);
}

int TryUpdateFirstDataSet(GraphWindow* graph, const double* x, const double* y, int32_t count) {
    // try_to_lock returns at once whether or not it got the lock, so ownership has to be tested
    // before the record is touched.
    std::unique_lock<std::mutex> lock(graph->chartLock, std::try_to_lock);
    if (!lock.owns_lock()) return GRAPH_BUSY;
    return UpdateFirstDataSetLocked(graph, x, y, count);
}

std::vector<DataSet*> CopyDataSetList(GraphWindow* graph) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    // Copies the pointers, not the sets. A pointer in the copy stays usable only until that set is
    // removed or the chart destroyed, since the lock is released on return.
    return graph->dataSets;
}

int AddText(GraphWindow* graph, const char* text, int32_t anchorX, int32_t anchorY, int32_t width,
            int32_t height, int32_t kind, int32_t id) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return AddTextLocked(graph, text, anchorX, anchorY, width, height, kind, id);
}

int RemoveText(GraphWindow* graph, int32_t id) {
    std::lock_guard<std::mutex> lock(graph->chartLock);
    return RemoveTextLocked(graph, id);
}

// This and the two calls below differ only in string, kind and id. Each measures through memDC, so
// the chart must have its window first.
int SetTitle(GraphWindow* graph) {
    return SetStandardText(graph, "Power Spectral Density Estimation", TEXT_TITLE, TEXT_ID_TITLE);
}

int SetXUnit(GraphWindow* graph) {
    return SetStandardText(graph, "[Hz]", TEXT_X_UNIT, TEXT_ID_X_UNIT);
}

int SetXLabel(GraphWindow* graph) {
    return SetStandardText(graph, "Frequency", TEXT_X_LABEL, TEXT_ID_X_LABEL);
}
