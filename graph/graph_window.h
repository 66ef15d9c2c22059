#pragma once

// The spectrum chart: a child window of class "WINDOW_NAME" that draws curves through an off-screen
// back buffer, with automatic 1-2-5 axis scaling, ticks, grid, tick labels and texts.
//
// The chart is a plain record with free functions. The owner allocates a GraphWindow (new
// GraphWindow), fills it with CreateGraphWindow, drives it with the calls below, releases what it
// owns with DestroyGraphWindow and deletes the record afterwards.
//
// Threads. Every call is tagged with the threads that may make it:
//   [window-thread]      the thread that created the chart window and runs its message loop;
//   [any-thread]         any thread except the processing thread; may wait for the chart lock;
//   [processing-thread]  the real-time thread: never waits, never allocates.
// One lock per chart (chartLock) guards the data sets, the ranges, the tick arrays, the layout
// fields, the texts and the back buffer. Every call below that touches them takes the lock itself;
// nothing called under the lock takes it again or waits for another thread (the window repaint that
// a drawing asks for is made after the lock is released). The processing thread uses
// TryUpdateFirstDataSet, which reports GRAPH_BUSY instead of waiting while a frame is drawn; the
// caller keeps its values for the next refresh.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/windows.h"

// ---- constants ----

enum ChartType : int32_t {
    CHART_LINE = 1,           // one polyline (or min/max envelope) per data set
    CHART_CATEGORY_BARS = 2,  // one bar per value in equal slots, names underneath
    CHART_MARKERS = 3,        // one marker per point
    CHART_INTERVAL_BARS = 4,  // one bar per value spanning [x, xEnd]
};

enum TextKind : int32_t {
    TEXT_NOTE = 0,     // centred in the plot; kind 6 is drawn as a note too
    TEXT_TITLE = 1,    // middle of the top margin
    TEXT_X_UNIT = 2,   // right of the plot, halfway down the bottom margin
    TEXT_Y_UNIT = 3,   // above the plot, middle of the left margin
    TEXT_X_LABEL = 4,  // three quarters down the bottom margin
    TEXT_Y_LABEL = 5,  // outer half of the left margin, running upwards
};

// Bit set: which point of the text its anchor is.
enum TextAlign : int32_t {
    TEXT_ALIGN_LEFT = 1,
    TEXT_ALIGN_RIGHT = 2,
    TEXT_ALIGN_TOP = 4,
    TEXT_ALIGN_BOTTOM = 8,
    TEXT_ALIGN_CENTRE = 15,  // both pairs set: centred on the anchor
};

enum PeakMode : int32_t {
    PEAK_OFF = 0,
    PEAK_HOLD = 1,        // peaks only rise until the timer handles a reset request
    PEAK_HOLD_DECAY = 2,  // peaks shrink towards yAxisMin once their hold counter falls below 5
};

enum MarkerStyle : int32_t {
    MARKER_DOT = 0,
    MARKER_CROSS = 1,
    MARKER_PLUS = 2,
    MARKER_CIRCLE = 3,
    MARKER_SQUARE = 4,
};

enum RunState : int32_t {
    GRAPH_RUNNING = 1,  // the refresh message draws the traces
    GRAPH_STOPPED = 2,  // any value but 1: the refresh message draws the frame only
};

inline constexpr const char* GRAPH_WINDOW_CLASS = "WINDOW_NAME";
inline constexpr UINT WM_GRAPH_REFRESH = 1001;  // posted with both parameters 0; below WM_USER
inline constexpr UINT_PTR PEAK_TIMER = 1;
inline constexpr UINT PEAK_TIMER_PERIOD_MS = 200;
inline constexpr const char* GRAPH_SIZING_NOTICE = "graph sizing...";
inline constexpr const char* UNNAMED_SET_NAME = "UNNAMED_SET";
inline constexpr int32_t PEAK_HOLD_TICKS = 40;                       // hold counter of a fresh peak
inline constexpr double PEAK_RESET_VALUE = -1.7976931348623157e308;  // most negative finite double
inline constexpr int32_t CATEGORY_NAME_SLOT = 25;      // 24 characters and a terminator
inline constexpr int32_t MAX_GRAPH_TEXT_LENGTH = 255;  // longer texts give a rejected record
inline constexpr int32_t TEXT_ID_TITLE = 1;
inline constexpr int32_t TEXT_ID_X_UNIT = 2;
inline constexpr int32_t TEXT_ID_X_LABEL = 4;
inline constexpr int32_t REJECTED_TEXT_ID = -1;

// Result of TryUpdateFirstDataSet when a frame or another chart call holds the lock.
inline constexpr int GRAPH_BUSY = 1;

// ---- records ----

// Colours, axis pen and fonts of a chart. Filled and owned by the chart's owner, who keeps it alive
// while the chart may draw; the chart only reads it (DestroyGraphWindow does not).
struct GraphStyle {
    COLORREF backgroundColour;  // margins; background of tick labels and of texts of kinds 2 to 5
    COLORREF plotColour;        // plot area; background of notes and of the sizing notice
    COLORREF titleTextColour;
    COLORREF labelTextColour;  // tick labels and texts of kinds 2 to 5
    COLORREF noteTextColour;
    COLORREF axisColour;   // plot border and tick marks
    int32_t axisPenWidth;  // pixels
    COLORREF gridColour;
    int32_t titleFontSize;  // points
    char titleFontFace[256];
    int32_t labelFontSize;  // also sets the label gaps and the tick-label row height
    char labelFontFace[256];
    int32_t axisTitleFontSize;  // also sets the minimum margins
    char axisTitleFontFace[256];
    int32_t noteFontSize;
    char noteFontFace[256];
};

struct GraphWindow;

// One curve. Which arrays exist depends on the chart type the set was made for. Every array is
// owned by the set and released by FreeDataSet; the chart owns the record through dataSets.
struct DataSet {
    GraphWindow* owner = nullptr;  // its yAxisMin is the floor of the peak decay
    char* dataSetName = nullptr;
    int32_t nameSize = 0;            // characters of dataSetName with the terminator
    char** categoryNames = nullptr;  // CHART_CATEGORY_BARS: valueCount slots of 25 characters
    double* xValues = nullptr;       // every type but CHART_CATEGORY_BARS; ascending for lines
    double* xEndValues = nullptr;    // CHART_INTERVAL_BARS: interval ends
    double* yValues = nullptr;       // valueCount values
    double* peakValues = nullptr;    // held peak per value; made by the owner for peak hold
    int32_t* holdCounts = nullptr;   // hold counter per value; made by the owner for peak hold
    int32_t valueCount = 0;          // every update overwrites it
    COLORREF colour = 0;
    int32_t penStyle = PS_NULL;
    int32_t penWidth = 0;
    int32_t markerStyle = MARKER_DOT;
    int32_t maxCategoryNameLength = 0;  // longest name stored in a category slot so far
    int32_t peakMode = PEAK_OFF;
    bool peakReset = false;    // reset every peak at the next update or timer tick
    int32_t visible = 1;       // the line renderer draws a set only when this is exactly 1
    int32_t drawPriority = 0;  // sort key of the draw order, read when the order is rebuilt
    int32_t capacity = 0;      // values the arrays were made for; updates beyond it are refused
};

// One text item. The chart owns the record through texts.
struct GraphText {
    int32_t anchorX = 0;  // client pixels; recomputed on every frame for kinds 0 to 6
    int32_t anchorY = 0;
    int32_t textWidth = 0;  // extent as passed by the creator
    int32_t textHeight = 0;
    char* text = nullptr;  // owned, terminated; none for a rejected text
    int32_t textLength = 0;
    int32_t textKind = TEXT_NOTE;
    int32_t textId = REJECTED_TEXT_ID;
    int32_t textAlign = 0;  // TextAlign bits; 15 for every accepted text
};

// One tick mark, laid out as a RECT (left, top, right, bottom). All four 0: empty, not drawn.
struct TickSegment {
    int32_t x1, y1, x2, y2;
};
static_assert(sizeof(TickSegment) == sizeof(RECT), "a tick segment is laid out as a RECT");

// The chart. Fields after CreateGraphWindow hold their creation values; chartType, logX and logY
// are written by the owner before the first AddDataSet and SetRange, gridOn and runState whenever
// it likes (both are atomic so that a write from another thread is never torn).
struct GraphWindow {
    HINSTANCE hinstance = nullptr;
    HWND hwnd = nullptr;  // the chart window; the owner posts to it and resizes it
    HWND parentHwnd = nullptr;
    HDC memDC = nullptr;  // back buffer; all drawing goes here, WM_PAINT copies from it
    HBITMAP memDCInitialBitmap = nullptr;  // the DC's own bitmap, selected back before release
    HBRUSH backgroundBrush = nullptr;
    HBRUSH plotBrush = nullptr;
    HPEN axisPen = nullptr;
    HPEN gridPen = nullptr;
    HPEN gridPenWhite = nullptr;
    HFONT titleFont = nullptr;
    HFONT xLabelFont = nullptr;  // x tick labels, TEXT_X_UNIT, the sizing notice
    HFONT yLabelFont = nullptr;  // y tick labels, TEXT_Y_UNIT
    HFONT axisTitleFont = nullptr;
    HFONT axisTitleFontVertical = nullptr;  // turned 90 degrees, for TEXT_Y_LABEL
    HFONT noteFont = nullptr;
    HRGN plotRegion = nullptr;
    HRGN bottomRegion = nullptr;
    HRGN leftRegion = nullptr;
    HRGN topRegion = nullptr;
    HRGN rightRegion = nullptr;
    bool sizing = false;  // a move or size loop is in progress
    std::atomic<int32_t> runState{GRAPH_RUNNING};
    const GraphStyle* graphStyle = nullptr;  // not owned
    int32_t chartType = 0;
    std::vector<DataSet*> dataSets;                                     // owned
    std::vector<GraphText*> texts;                                      // owned
    double reqXMin = 0.0, reqXMax = 0.0, reqYMin = 0.0, reqYMax = 0.0;  // last accepted ranges
    double xAxisMin = 0.0, xAxisMax = 0.0, xUnitsPerPixel = 0.0;  // decade exponents on a log axis
    double yAxisMin = 0.0, yAxisMax = 0.0, yUnitsPerPixel = 0.0;
    int32_t xOffset = 0, yOffset = 0;  // pixel offsets of the axis starts
    RECT plotRect = {0, 0, 0, 0};      // client pixels, edges inclusive
    int32_t xTickCount = 0, yTickCount = 0;
    std::vector<double> xTickValues, yTickValues;  // empty: none
    int32_t xMinorPerInterval = 0, yMinorPerInterval = 0;
    std::vector<TickSegment> xTickSegments, yTickSegments;  // majors first; empty: none
    std::vector<char> xLabelFormat, yLabelFormat;  // terminated printf formats; empty: none
    int32_t marginX = 0, marginY = 0;
    UINT_PTR timerId = 0;  // 0 while PEAK_TIMER is not running
    int32_t xTickLength = 0, yTickLength = 0, xLabelGap = 0, yLabelGap = 0;
    std::vector<int32_t> drawPriorities;  // the sets' drawPriority values, ascending
    std::vector<int32_t> drawOrder;       // indices into dataSets in ascending drawPriority
    bool whiteMode = false;               // black on white
    std::atomic<std::uint8_t> gridOn{0};  // the owner's byte as stored: any non-zero draws
    bool logX = false, logY = false;
    double plotFraction = 0.0;  // share of the client width and height given to the plot

    std::mutex chartLock;         // guards everything above that drawing, scaling and updates touch
    bool repaintPending = false;  // set under the lock; the repaint itself is made after release
};

// ---- chart life ----

// [window-thread] Fills the record, makes its fonts, brushes and pens from style, registers (or
// reuses) the window class and creates the child window of parent with a client area of width x
// height. The window's creation runs WM_CREATE, WM_SIZE and WM_MOVE, so layout, regions and frame
// exist on return. Without a window (no parent, class not obtainable) hwnd and memDC stay null and
// every later drawing shows nothing. Returns graph.
GraphWindow* CreateGraphWindow(GraphWindow* graph, HWND parent, int32_t width, int32_t height,
                               const GraphStyle* style, float plotFraction);

// [window-thread] Releases every data set, the window (and its timer), the back buffer, fonts,
// brushes, pens, regions, tick arrays, formats and texts. Does not read the style. The owner
// deletes the record afterwards.
void DestroyGraphWindow(GraphWindow* graph);

// [window-thread] The window procedure of class "WINDOW_NAME".
LRESULT CALLBACK GraphWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- data sets ----

// [any-thread] Appends a set of count values made for the chart's current chartType, drawn in
// colour with a solid one-pixel pen; name null gives "UNNAMED_SET". Rebuilds the draw order.
// Returns 0.
int AddDataSet(GraphWindow* graph, const char* name, int32_t count, COLORREF colour);

// [any-thread] Removes and releases the first set (the chart must hold one); rebuilds the draw
// order; stops PEAK_TIMER when no remaining set has peak values. Returns 0, -1 without a set.
int RemoveFirstDataSet(GraphWindow* graph);

// [any-thread] Copies count values into the first set: x values (null: keep) and y values (null:
// keep), then the peak-hold update. count never exceeds the set's creation count. Returns 0; -1
// when a copy was refused (count below 1, missing array) or the chart holds no set. On a
// CHART_CATEGORY_BARS chart x is not read and every name slot reached is emptied.
int UpdateFirstDataSet(GraphWindow* graph, const double* x, const double* y, int32_t count);

// [any-thread] CHART_CATEGORY_BARS form: names[i] into slot i (null: ""), then the y values. On
// any other chart type the names are not read: the y values are copied and the x values kept.
int UpdateFirstDataSet(GraphWindow* graph, const char* const* names, const double* y,
                       int32_t count);

// [processing-thread] UpdateFirstDataSet without waiting: GRAPH_BUSY when the chart lock is held
// (nothing copied; keep the values for the next refresh), else its result. Allocates nothing.
int TryUpdateFirstDataSet(GraphWindow* graph, const double* x, const double* y, int32_t count);

// [any-thread] A new list of the chart's DataSet pointers in list order; the caller owns the list,
// not the sets.
std::vector<DataSet*> CopyDataSetList(GraphWindow* graph);

// ---- range and drawing ----

// [any-thread] Lays the chart out, scales both axes to tidy 1-2-5 ends (decades on a logarithmic
// axis) with ticks and label formats, and rebuilds the tick segments. A refused range (reversed,
// NaN, empty plot) keeps the previous axis ends. Never redraws. Returns 0.
int SetRange(GraphWindow* graph, double xMin, double xMax, double yMin, double yMax);

// [any-thread] Repaints the back buffer (plot, grid, traces, ticks, margins, labels, texts) and has
// the window copy it to the screen. Returns chartType; -1 when the layout failed, a sizing loop
// runs, or chartType is not 1 to 4.
int Redraw(GraphWindow* graph);

// [any-thread] As Redraw without the traces. Returns chartType; -1 when the layout failed or a
// sizing loop runs.
int RedrawWithoutData(GraphWindow* graph);

// ---- texts ----

// [any-thread] Appends a text (a text over 255 characters, or null, gives a rejected record with
// id -1 that draws nothing). Returns 0.
int AddText(GraphWindow* graph, const char* text, int32_t anchorX, int32_t anchorY, int32_t width,
            int32_t height, int32_t kind, int32_t id);

// [any-thread] Removes the first text with the id: 0; 1 when none has it.
int RemoveText(GraphWindow* graph, int32_t id);

// [any-thread] Replace the title "Power Spectral Density Estimation" (id 1), the x unit "[Hz]"
// (id 2) and the x label "Frequency" (id 4), measured in their fonts. The window, back buffer and
// regions must exist. Each returns 0.
int SetTitle(GraphWindow* graph);
int SetXUnit(GraphWindow* graph);
int SetXLabel(GraphWindow* graph);
