/*
 * Turns the axis ranges and tick values of a GraphWindow into pixel segments and draws what
 * surrounds the data: grid, tick marks, margins, labels, border and texts. BuildTickSegments has
 * to run after tick counts, tick values or the plot rectangle change, because the grid, the marks
 * and the numeric labels read the stored segments. Both segment lists hold the major ticks first
 * and the minor ones behind them, so the first entries pair with the tick values. DrawFrame fills
 * the margins, then calls the label and text functions; grid and tick marks are separate calls.
 */
#include "graph/chart_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graph/renderer_common.h"

namespace {

constexpr COLORREF BLACK = 0x000000;
constexpr COLORREF WHITE = 0xFFFFFF;
constexpr size_t FORMAT_BUFFER = 10;  // at most 9 characters of a tick-label format
constexpr size_t LABEL_BUFFER = 25;   // at most 24 characters of a tick label

// base + a value already rounded, as a client coordinate (INT32_MIN when out of range).
int32_t OffsetPixel(int64_t base, double rounded) {
    // The sum is made in 64 bits, so it cannot overflow before the range test. INT32_MIN lies
    // outside the plot, so DrawTickLabels and DrawYLabels skip such a tick.
    const int64_t sum = base + ToPixel(rounded);
    return sum < INT32_MIN || sum > INT32_MAX ? INT32_MIN : static_cast<int32_t>(sum);
}

// All zeros marks a list entry that got no position: BuildTickSegments fills the lists with zeros,
// and BuildXSegments leaves them for chart types without decade columns.
bool IsEmpty(const TickSegment& segment) {
    return segment.x1 == 0 && segment.y1 == 0 && segment.x2 == 0 && segment.y2 == 0;
}

// The 64-bit target widens the subtraction, so a value of INT32_MIN does not overflow it.
bool Within(int32_t value, int64_t target) { return std::llabs(value - target) <= 1; }

// Copies a tick-label format into the fixed buffer. Only the formats the scaler makes ("%.<n>f")
// are taken; anything else, too long a format or none leaves the buffer empty, and every label of
// that axis is then empty.
void CopyLabelFormat(const std::vector<char>& format, char (&buffer)[FORMAT_BUFFER]) {
    buffer[0] = '\0';
    if (format.empty()) return;
    const char* text = format.data();
    const size_t length = strnlen(text, format.size());
    // Lengths 3 to 9 pass: "%.f" without digits is the shortest, and up to six digits fit between
    // the dot and the f.
    if (length >= FORMAT_BUFFER || length < 3 || text[0] != '%' || text[1] != '.' ||
        text[length - 1] != 'f') {
        return;
    }
    // The text becomes the format of an snprintf call that passes one double, so a second
    // conversion would read an argument that is not there.
    for (size_t i = 2; i + 1 < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return;
    }
    std::memcpy(buffer, text, length + 1);
}

// Formats one tick value into the cleared label buffer. A value whose fixed form needs more than
// 24 characters (an axis beyond 10^24, or decimals that a tiny span asks for) is written in the
// shortest form of 15 significant digits instead, which always fits: a cut label would read as
// another number.
void FormatLabel(const char* format, double value, char (&label)[LABEL_BUFFER]) {
    std::memset(label, 0, sizeof label);
    if (format[0] == '\0') return;
    // snprintf returns the length the whole text needs, not what it stored, so 25 or more means
    // the label was cut. With "%.2f" the value 1e30 needs 34 characters and becomes 1e+30.
    const int length = std::snprintf(label, sizeof label, format, value);
    if (length >= static_cast<int>(sizeof label)) {
        std::memset(label, 0, sizeof label);
        std::snprintf(label, sizeof label, "%.15g", value);
    } else if (length < 0) {
        label[0] = '\0';
    }
}

void SetLabelColours(GraphWindow* graph) {
    SetTextColor(graph->memDC, graph->whiteMode ? BLACK : graph->graphStyle->labelTextColour);
    // GDI fills the character cells with this colour only in opaque background mode; the bar
    // renderers switch memDC to transparent.
    SetBkColor(graph->memDC, graph->whiteMode ? WHITE : graph->graphStyle->backgroundColour);
}

// The y tick labels, right-aligned yLabelGap left of the plot; widthPerCharacter is the allowance
// per character (the labels are not measured), rowHeight the label font's height.
void DrawYLabels(GraphWindow* graph, int32_t widthPerCharacter, int32_t rowHeight) {
    SelectObject(graph->memDC, graph->yLabelFont);
    char format[FORMAT_BUFFER];
    CopyLabelFormat(graph->yLabelFormat, format);
    const RECT& plot = graph->plotRect;
    const size_t count = std::min<size_t>(graph->yTickSegments.size(), graph->yTickValues.size());
    // The segment list is longer than the tick count when there are minor ticks, so yTickCount
    // ends the loop; a negative count is raised to 0, as the cast would make it huge. On a
    // logarithmic axis the row comes from the exponent, but the label still shows yTickValues[i].
    for (size_t i = 0; i < count && i < static_cast<size_t>(std::max(graph->yTickCount, 0)); ++i) {
        const int32_t row = graph->yTickSegments[i].y2;
        if (row < plot.top || row > plot.bottom) continue;
        char label[LABEL_BUFFER];
        FormatLabel(format, graph->yTickValues[i], label);
        const int32_t length = static_cast<int32_t>(std::strlen(label));
        RECT box = YTickLabelRect(graph, row, length, widthPerCharacter, rowHeight);
        DrawTextA(graph->memDC, label, -1, &box, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}

void DrawPlotBorder(GraphWindow* graph) {
    SelectObject(graph->memDC, graph->whiteMode ? GetStockObject(BLACK_PEN) : graph->axisPen);
    const RECT& plot = graph->plotRect;
    // LineTo leaves out its end pixel; the path is closed, so the next side draws each corner, and
    // the last side ends on the pixel where the first began.
    MoveToEx(graph->memDC, plot.left, plot.bottom, nullptr);
    LineTo(graph->memDC, plot.left, plot.top);
    LineTo(graph->memDC, plot.right, plot.top);
    LineTo(graph->memDC, plot.right, plot.bottom);
    LineTo(graph->memDC, plot.left, plot.bottom);
}

// Divides the plot width into count equal slots and returns the middle of one; count must not be
// 0. With plot.left 50, plot.right 450 and 4 slots, index 0 gives 100 and index 3 gives 400. The
// bars divide the same width by the set's valueCount, so labels and bars line up only while
// xTickCount equals it.
int32_t CategoryCentre(const RECT& plot, int32_t index, int32_t count) {
    const double slot = static_cast<double>(int64_t{plot.right} - plot.left) / count;
    return OffsetPixel(plot.left, RoundHalfUp(slot * (index + 0.5)));
}

// Pulls a column that rounding put just beside a plot edge onto that edge: left-1 to left+1 become
// left, right to right+2 become right. Without this, an end tick one pixel outside would lose its
// label, as DrawTickLabels skips columns outside the plot.
int32_t SnapColumn(const RECT& plot, int32_t column) {
    if (Within(column, int64_t{plot.right} + 1)) column = plot.right;
    if (Within(column, plot.left)) column = plot.left;
    return column;
}

// The same for rows: top-1 to top+1 become top, bottom to bottom+2 become bottom.
int32_t SnapRow(const RECT& plot, int32_t row) {
    if (Within(row, plot.top)) row = plot.top;
    if (Within(row, int64_t{plot.bottom} + 1)) row = plot.bottom;
    return row;
}

// Writes the major ticks to entries 0 to count-1 and minor tick j of interval i to count + i *
// minor + j. The list must already have the size BuildTickSegments gives it. Ticks rise from the
// row above plot.bottom into the plot.
void BuildXSegments(GraphWindow* graph, int32_t minor, int32_t halfTick) {
    const RECT& plot = graph->plotRect;
    const int32_t count = graph->xTickCount;
    const bool logBranch = graph->logX && graph->chartType != CHART_CATEGORY_BARS;
    std::vector<TickSegment>& segments = graph->xTickSegments;
    std::vector<int32_t> columns(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t column;
        if (logBranch) {
            // Only the chart types with a numeric x axis get decade columns.
            if (graph->chartType < CHART_LINE || graph->chartType > CHART_INTERVAL_BARS) continue;
            // On a logarithmic axis xAxisMin is a decade exponent, so tick i stands at the
            // exponent xAxisMin + i and xTickValues is not read.
            column = SnapColumn(plot, ValueToPixelX(graph, graph->xAxisMin + i));
        } else if (graph->chartType == CHART_CATEGORY_BARS) {
            column = CategoryCentre(plot, i, count);
        } else {
            const double value = static_cast<size_t>(i) < graph->xTickValues.size()
                                     ? graph->xTickValues[static_cast<size_t>(i)]
                                     : 0.0;
            column = SnapColumn(plot, ValueToPixelX(graph, value));
        }
        columns[static_cast<size_t>(i)] = column;
        segments[static_cast<size_t>(i)] = {column, plot.bottom - 1 - graph->xTickLength, column,
                                            plot.bottom - 1};
    }
    for (int32_t i = 0; minor > 0 && i + 1 < count; ++i) {
        const TickSegment& major = segments[static_cast<size_t>(i)];
        // Without a major position there is nothing to measure from; the interval's minor entries
        // stay zero and are not drawn as marks.
        if (IsEmpty(major)) continue;
        // The step is rounded to whole pixels, so the last gap takes the remainder: majors at 100
        // and 153 with 4 minors give 53 / 5 = 10.6, step 11, and minors at 111, 122, 133 and 144.
        const double step =
            RoundHalfUp(static_cast<double>(int64_t{columns[static_cast<size_t>(i) + 1]} -
                                            columns[static_cast<size_t>(i)]) /
                        (minor + 1));
        for (int32_t j = 0; j < minor; ++j) {
            int32_t column;
            if (logBranch) {
                // Minor tick j stands at j + 2 times the start of its decade, not at an even step:
                // with xAxisMin 1 and i = 0, j = 0 gives log10(20) = 1.301. Eight minors reach 9
                // times the start; a ninth would fall on the next decade.
                const double position = std::log10((j + 2) * std::pow(10.0, graph->xAxisMin + i));
                column = OffsetPixel(
                    plot.left, RoundHalfUp(position / graph->xUnitsPerPixel + graph->xOffset));
            } else {
                column = OffsetPixel(major.x1, (j + 1) * step);
            }
            segments[static_cast<size_t>(count + i * minor + j)] = {column, major.y2 - halfTick,
                                                                    column, major.y2};
        }
    }
}

// Fills the list in the same order as BuildXSegments, with ticks running right from plot.left. The
// logarithmic branch depends on logY alone, whatever the chart type.
void BuildYSegments(GraphWindow* graph, int32_t minor, int32_t halfTick) {
    const RECT& plot = graph->plotRect;
    const int32_t count = graph->yTickCount;
    std::vector<TickSegment>& segments = graph->yTickSegments;
    std::vector<int32_t> rows(static_cast<size_t>(count), 0);
    // Rows grow downward, so the scaled value is subtracted: with plot.bottom 300, yOffset 0 and
    // 0.5 units per pixel, the value 20 lands on row 300 - 40 = 260.
    auto rowOf = [graph, &plot](double valueOrExponent) {
        return OffsetPixel(plot.bottom,
                           RoundHalfUp(graph->yOffset - valueOrExponent / graph->yUnitsPerPixel));
    };
    for (int32_t i = 0; i < count; ++i) {
        double position = graph->yAxisMin + i;
        if (!graph->logY) {
            position = static_cast<size_t>(i) < graph->yTickValues.size()
                           ? graph->yTickValues[static_cast<size_t>(i)]
                           : 0.0;
        }
        const int32_t row = SnapRow(plot, rowOf(position));
        rows[static_cast<size_t>(i)] = row;
        segments[static_cast<size_t>(i)] = {plot.left, row, plot.left + graph->yTickLength, row};
    }
    for (int32_t i = 0; minor > 0 && i + 1 < count; ++i) {
        const TickSegment& major = segments[static_cast<size_t>(i)];
        if (IsEmpty(major)) continue;
        // The next major tick normally has the smaller row, so the difference is taken this way
        // round to give a positive step, which is then subtracted going up.
        const double step = RoundHalfUp(static_cast<double>(int64_t{rows[static_cast<size_t>(i)]} -
                                                            rows[static_cast<size_t>(i) + 1]) /
                                        (minor + 1));
        for (int32_t j = 0; j < minor; ++j) {
            int32_t row;
            if (graph->logY) {
                row = rowOf(std::log10((j + 2) * std::pow(10.0, graph->yAxisMin + i)));
            } else {
                row = OffsetPixel(major.y1, -(j + 1) * step);
            }
            segments[static_cast<size_t>(count + i * minor + j)] = {major.x1, row,
                                                                    major.x1 + halfTick, row};
        }
    }
}

HRGN RegionOfKind(const GraphWindow* graph, int32_t kind) {
    switch (kind) {
    case TEXT_TITLE: return graph->topRegion;
    case TEXT_X_UNIT:
    case TEXT_X_LABEL: return graph->bottomRegion;
    case TEXT_Y_UNIT:
    case TEXT_Y_LABEL: return graph->leftRegion;
    default: return graph->plotRegion;
    }
}

// Anchor, font and colours of a text of kind 0 to 6 from the bounding box of its region.
void PlaceText(GraphWindow* graph, GraphText* text) {
    RECT box = {0, 0, 0, 0};
    // The anchors are computed again at each drawing, so they follow a changed layout and
    // overwrite what was stored in the text before.
    GetRgnBox(RegionOfKind(graph, text->textKind), &box);
    const int32_t bw = box.right - box.left, bh = box.bottom - box.top;
    const RECT& plot = graph->plotRect;
    const int32_t mx = graph->marginX, my = graph->marginY;
    const GraphStyle* style = graph->graphStyle;
    HFONT font = graph->noteFont;
    COLORREF foreground = style->labelTextColour;
    COLORREF background = style->backgroundColour;
    switch (text->textKind) {
    case TEXT_TITLE:
        text->anchorX = plot.left - mx + bw / 2;
        text->anchorY = plot.top - bh / 2;
        font = graph->titleFont;
        foreground = style->titleTextColour;
        break;
    case TEXT_X_UNIT:
        text->anchorX = plot.right + mx / 3;
        text->anchorY = plot.bottom + bh / 2;
        font = graph->xLabelFont;
        break;
    case TEXT_Y_UNIT:
        text->anchorX = plot.left - bw / 2;
        text->anchorY = plot.top - my / 3;
        font = graph->yLabelFont;
        break;
    case TEXT_X_LABEL:
        text->anchorX = plot.left - mx + bw / 2;
        // The division comes first and drops its remainder: a region 50 high gives 3 * 12 = 36
        // rows below the plot. The x unit sits at half the height, 25, so the axis label is
        // anchored below it.
        text->anchorY = plot.bottom + 3 * (bh / 4);
        font = graph->axisTitleFont;
        break;
    case TEXT_Y_LABEL:
        // Three quarters of the region's width out from the plot, beyond the y unit at half the
        // width.
        text->anchorX = plot.left - 3 * (bw / 4);
        text->anchorY = plot.top + bh / 2;
        font = graph->axisTitleFontVertical;
        break;
    default:  // notes, kinds 0 and 6
        text->anchorX = box.left + bw / 2;
        text->anchorY = box.top + bh / 2;
        foreground = style->noteTextColour;
        // Notes lie on the plot itself, so their cells take the plot colour instead of the margin
        // colour.
        background = style->plotColour;
        break;
    }
    SelectObject(graph->memDC, font);
    SetTextColor(graph->memDC, graph->whiteMode ? BLACK : foreground);
    SetBkColor(graph->memDC, graph->whiteMode ? WHITE : background);
}

// One axis coordinate of the text's top-left corner from its anchor and alignment bits.
int32_t AlignedStart(int32_t anchor, int32_t extent, bool startBit, bool endBit) {
    // Both bits together mean centred: for anchor 100 and extent 40 the start is 80, with the end
    // bit alone 60, otherwise 100.
    if (startBit && endBit) return anchor - extent / 2;
    if (endBit) return anchor - extent;
    return anchor;  // the start bit alone, or neither: the anchor is the leading edge
}

}  // namespace

// Runs the same two steps as the drawn labels, so the string equals the drawn one for the same
// format and value; a refused format gives an empty string.
void FormatTickLabel(const std::vector<char>& format, double value, char (&label)[LABEL_BUFFER]) {
    char formatBuffer[FORMAT_BUFFER];
    CopyLabelFormat(format, formatBuffer);
    FormatLabel(formatBuffer, value, label);
}

// DrawCategoryLabels computes its top row with the same formula, so a change here has to be made
// there too. For column 100 and width 25 the box runs from 88 to 113.
RECT XTickLabelRect(const GraphWindow* graph, int32_t column, int32_t labelWidth,
                    int32_t rowHeight) {
    // Centred on the column, the full label width wide (an odd width keeps its last column).
    const int32_t top = graph->plotRect.bottom + graph->xTickLength + graph->xLabelGap - 1;
    const int32_t left = column - labelWidth / 2;
    return RECT{left, top, left + labelWidth, top + rowHeight};
}

RECT YTickLabelRect(const GraphWindow* graph, int32_t row, int32_t characterCount,
                    int32_t widthPerCharacter, int32_t rowHeight) {
    const int32_t right = graph->plotRect.left - graph->yLabelGap;
    const int32_t top = row - rowHeight / 2;
    return RECT{right - characterCount * widthPerCharacter - graph->yLabelGap, top, right,
                top + rowHeight};
}

// Rebuilds both lists from the current tick counts, tick values and plot rectangle. A negative
// minor count is laid out as no minor ticks.
int BuildTickSegments(GraphWindow* graph, int32_t xMinor, int32_t yMinor) {
    // Minor ticks of both axes share one length, half of the longer major tick: lengths 6 and 10
    // give 5.
    const int32_t halfTick = std::max(graph->xTickLength, graph->yTickLength) / 2;
    graph->xTickSegments.clear();
    graph->yTickSegments.clear();
    graph->xMinorPerInterval = xMinor;
    graph->yMinorPerInterval = yMinor;
    const int32_t nx = graph->xTickCount, ny = graph->yTickCount;
    // One axis without ticks leaves both lists empty, so neither axis gets grid lines or marks.
    if (nx <= 0 || ny <= 0) {
        graph->xMinorPerInterval = graph->yMinorPerInterval = 0;
        return -1;
    }
    const int32_t xMinorCount = std::max(xMinor, 0), yMinorCount = std::max(yMinor, 0);
    // Minor ticks lie only between two majors, hence nx - 1 intervals: 3 majors with 4 minors each
    // need 3 + 4 * 2 = 11 entries. The size must match the indices BuildXSegments writes to, and
    // the zeros are what IsEmpty looks for.
    graph->xTickSegments.assign(
        static_cast<size_t>(nx) + static_cast<size_t>(xMinorCount) * (nx - 1),
        TickSegment{0, 0, 0, 0});
    graph->yTickSegments.assign(
        static_cast<size_t>(ny) + static_cast<size_t>(yMinorCount) * (ny - 1),
        TickSegment{0, 0, 0, 0});
    BuildXSegments(graph, xMinorCount, halfTick);
    BuildYSegments(graph, yMinorCount, halfTick);
    return 0;
}

void DrawGrid(GraphWindow* graph) {
    HDC dc = graph->memDC;
    SelectObject(dc, graph->whiteMode ? graph->gridPenWhite : graph->gridPen);
    const RECT& plot = graph->plotRect;
    // Vertical lines belong to these two chart types; the horizontal ones below are drawn for
    // every type. Both loops run over the whole list, so minor ticks get grid lines too.
    if (graph->chartType == CHART_LINE || graph->chartType == CHART_MARKERS) {
        for (const TickSegment& segment : graph->xTickSegments) {
            // Ticks on the plot edges get no grid line, since the border runs there.
            if (segment.x1 <= plot.left || segment.x1 >= plot.right) continue;
            MoveToEx(dc, segment.x1, plot.bottom, nullptr);
            LineTo(dc, segment.x1, plot.top);
        }
    }
    for (const TickSegment& segment : graph->yTickSegments) {
        if (segment.y1 <= plot.top || segment.y1 >= plot.bottom) continue;
        MoveToEx(dc, plot.left, segment.y2, nullptr);
        LineTo(dc, plot.right, segment.y2);
    }
}

void DrawTickMarks(GraphWindow* graph) {
    HDC dc = graph->memDC;
    SelectObject(dc, graph->whiteMode ? GetStockObject(BLACK_PEN) : graph->axisPen);
    const RECT& plot = graph->plotRect;
    // The two bar charts show no x tick marks, although their segments are built and hold
    // positions.
    if (graph->chartType != CHART_CATEGORY_BARS && graph->chartType != CHART_INTERVAL_BARS) {
        for (const TickSegment& segment : graph->xTickSegments) {
            // Entries without a position would otherwise be drawn as marks at the window's corner.
            if (IsEmpty(segment) || segment.x1 > plot.right) continue;
            MoveToEx(dc, segment.x1, segment.y2, nullptr);
            LineTo(dc, segment.x2, segment.y1);
        }
    }
    for (const TickSegment& segment : graph->yTickSegments) {
        if (IsEmpty(segment) || segment.y1 < plot.top) continue;
        MoveToEx(dc, segment.x1, segment.y2, nullptr);
        LineTo(dc, segment.x2, segment.y1);
    }
}

void DrawFrame(GraphWindow* graph) {
    HBRUSH margin = graph->whiteMode ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                     : graph->backgroundBrush;
    // The margins are filled first, because a later fill would wipe out the labels and texts. The
    // plot region is not filled here.
    for (HRGN region :
         {graph->bottomRegion, graph->leftRegion, graph->topRegion, graph->rightRegion}) {
        if (region != nullptr) FillRgn(graph->memDC, region, margin);
    }
    // While the window is being sized only the margins are painted. The plot border is left out as
    // well, since the label functions draw it.
    if (!graph->sizing) {
        if (graph->chartType == CHART_CATEGORY_BARS) {
            DrawCategoryLabels(graph);
        } else {
            DrawTickLabels(graph);
        }
        DrawTexts(graph);
    }
    graph->repaintPending = true;
}

void DrawTickLabels(GraphWindow* graph) {
    HDC dc = graph->memDC;
    SetLabelColours(graph);
    // Converts points to pixels: 12 points at 96 dots per inch give 12 * 96 / 72 = 16.
    const int32_t height =
        MulDiv(graph->graphStyle->labelFontSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    const RECT& plot = graph->plotRect;

    SelectObject(dc, graph->xLabelFont);
    char format[FORMAT_BUFFER];
    CopyLabelFormat(graph->xLabelFormat, format);
    // Entry i of the segments belongs to value i only among the major ticks, so the loop also
    // stops at xTickCount.
    const size_t count = std::min<size_t>(graph->xTickSegments.size(), graph->xTickValues.size());
    for (size_t i = 0; i < count && i < static_cast<size_t>(std::max(graph->xTickCount, 0)); ++i) {
        const int32_t column = graph->xTickSegments[i].x1;
        if (column < plot.left || column > plot.right) continue;
        char label[LABEL_BUFFER];
        FormatLabel(format, graph->xTickValues[i], label);
        SIZE extent = {0, 0};
        // The x labels are measured, so the box fits the text exactly and is centred under its
        // tick.
        GetTextExtentPoint32A(dc, label, static_cast<int>(std::strlen(label)), &extent);
        RECT box = XTickLabelRect(graph, column, extent.cx, height);
        DrawTextA(dc, label, -1, &box, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // The font height also serves as the width allowance per character, which keeps the y labels
    // from having to be measured.
    DrawYLabels(graph, height, height);
    DrawPlotBorder(graph);
}

void DrawCategoryLabels(GraphWindow* graph) {
    // Without a set there are no names, and the y labels are left out too; only the border
    // remains.
    if (graph->dataSets.empty()) {
        DrawPlotBorder(graph);
        return;
    }
    HDC dc = graph->memDC;
    SetLabelColours(graph);
    const int32_t fontSize = graph->graphStyle->labelFontSize;
    const int32_t heightX = MulDiv(fontSize, GetDeviceCaps(dc, LOGPIXELSX), 72);
    const int32_t heightY = MulDiv(fontSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    const RECT& plot = graph->plotRect;
    const DataSet* first = graph->dataSets.front();

    SelectObject(dc, graph->xLabelFont);
    const int32_t top = plot.bottom + graph->xTickLength + graph->xLabelGap - 1;
    const int32_t count = graph->xTickCount;
    // The names come from the first set alone, and its capacity bounds the index because
    // xTickCount may be larger.
    const int32_t slots = first->categoryNames != nullptr ? first->capacity : 0;
    std::vector<char> scratch(static_cast<size_t>(std::max(first->maxCategoryNameLength, 0)));
    for (int32_t i = 0; i < count && i < slots; ++i) {
        const int32_t centre = CategoryCentre(plot, i, count);
        if (centre > plot.right || first->categoryNames[i] == nullptr) continue;
        // A name is cut to the scratch size, and the copy has no terminator, so the calls below
        // are given the length explicitly.
        const size_t length = strnlen(first->categoryNames[i], scratch.size());
        if (length == 0) continue;  // no name: nothing to copy or draw
        std::memcpy(scratch.data(), first->categoryNames[i], length);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, scratch.data(), static_cast<int>(length), &extent);
        // The box extends a full text width to either side of the centre, twice what the name
        // needs, so the ellipsis does not set in.
        RECT box = {centre - extent.cx, top, centre + extent.cx, top + 2 * heightY};
        DrawTextA(dc, scratch.data(), static_cast<int>(length), &box,
                  DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // Here the character allowance comes from the horizontal resolution, while DrawTickLabels uses
    // the vertical one for both; they differ only where the two resolutions do.
    DrawYLabels(graph, heightX, heightY);
    DrawPlotBorder(graph);
}

void DrawTexts(GraphWindow* graph) {
    for (GraphText* text : graph->texts) {
        // The unsigned cast turns negative kinds into large numbers, so one comparison rejects
        // them as well. A text of another kind keeps its stored anchor and is drawn in the font
        // and colours memDC already holds.
        if (static_cast<uint32_t>(text->textKind) <= 6) PlaceText(graph, text);
        if (text->text == nullptr) continue;  // a rejected text draws nothing
        const int32_t align = text->textAlign;
        // The anchor is a reference point, not the corner: textWidth and textHeight must hold the
        // text's size for the shift to the top-left corner to be right.
        const int32_t x =
            AlignedStart(text->anchorX, text->textWidth, (align & TEXT_ALIGN_LEFT) != 0,
                         (align & TEXT_ALIGN_RIGHT) != 0);
        const int32_t y =
            AlignedStart(text->anchorY, text->textHeight, (align & TEXT_ALIGN_TOP) != 0,
                         (align & TEXT_ALIGN_BOTTOM) != 0);
        TextOutA(graph->memDC, x, y, text->text, text->textLength);
    }
}
