// Tick segments, label rectangles and formats, text anchors, and the tick marks and grid as they
// land in the back buffer, on the worked layout of a 640 x 480 chart (plot 80, 65, 560, 415).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "graph/chart_frame.h"
#include "graph/chart_layout.h"

namespace {

using chart_test::BackBuffer;
using chart_test::Chart;

// The scaling state of the worked example: x 0 to 700 in steps of 100, y 0 to 40000 in 10000s.
void SetWorkedScale(GraphWindow* g) {
    g->xTickCount = 8;
    g->xTickValues = {0, 100, 200, 300, 400, 500, 600, 700};
    g->xAxisMin = 0;
    g->xAxisMax = 700;
    g->xUnitsPerPixel = 700.0 / 481;
    g->xOffset = 0;
    g->yTickCount = 5;
    g->yTickValues = {0, 10000, 20000, 30000, 40000};
    g->yAxisMin = 0;
    g->yAxisMax = 40000;
    g->yUnitsPerPixel = 40000.0 / 351;
    g->yOffset = 0;
    g->xLabelFormat.assign({'%', '.', '0', 'f', '\0'});
    g->yLabelFormat = g->xLabelFormat;
}

std::vector<int32_t> Columns(const std::vector<TickSegment>& segments, size_t from, size_t count) {
    std::vector<int32_t> columns;
    for (size_t i = from; i < from + count; ++i) columns.push_back(segments[i].x1);
    return columns;
}

std::vector<int32_t> Rows(const std::vector<TickSegment>& segments, size_t from, size_t count) {
    std::vector<int32_t> rows;
    for (size_t i = from; i < from + count; ++i) rows.push_back(segments[i].y1);
    return rows;
}

TEST(TickSegments, WorkedExampleOnLinearAxes) {
    Chart chart;
    GraphWindow* g = chart.graph;
    ASSERT_EQ(ComputeLayout(g), 0);
    SetWorkedScale(g);
    ASSERT_EQ(BuildTickSegments(g, 3, 5), 0);
    ASSERT_EQ(g->xTickSegments.size(), 8u + 3u * 7u);
    ASSERT_EQ(g->yTickSegments.size(), 5u + 5u * 4u);
    EXPECT_EQ(Columns(g->xTickSegments, 0, 8),
              (std::vector<int32_t>{80, 149, 217, 286, 355, 424, 492, 560}));
    const TickSegment& major = g->xTickSegments[1];
    EXPECT_EQ(major.y1, 410);
    EXPECT_EQ(major.y2, 414);
    EXPECT_EQ(Columns(g->xTickSegments, 8, 3), (std::vector<int32_t>{97, 114, 131}));
    EXPECT_EQ(g->xTickSegments[8].y1, 411);  // minors are t/2 = 3 pixels long
    EXPECT_EQ(g->xTickSegments[8].y2, 414);

    EXPECT_EQ(Rows(g->yTickSegments, 0, 5), (std::vector<int32_t>{415, 327, 240, 152, 65}));
    EXPECT_EQ(g->yTickSegments[0].x1, 80);
    EXPECT_EQ(g->yTickSegments[0].x2, 86);
    EXPECT_EQ(Rows(g->yTickSegments, 5, 5), (std::vector<int32_t>{400, 385, 370, 355, 340}));
    EXPECT_EQ(g->yTickSegments[5].x2, 83);

    // A tick count of 0 leaves both axes without segments and minors.
    g->yTickCount = 0;
    EXPECT_EQ(BuildTickSegments(g, 3, 5), -1);
    EXPECT_TRUE(g->xTickSegments.empty());
    EXPECT_TRUE(g->yTickSegments.empty());
    EXPECT_EQ(g->xMinorPerInterval, 0);
    EXPECT_EQ(g->yMinorPerInterval, 0);
}

TEST(TickSegments, LogarithmicXAxisAndCategoryCentres) {
    Chart chart;
    GraphWindow* g = chart.graph;
    ASSERT_EQ(ComputeLayout(g), 0);
    SetWorkedScale(g);
    g->logX = true;
    g->xTickCount = 5;
    g->xTickValues = {10, 100, 1000, 10000, 100000};
    g->xAxisMin = 1;
    g->xAxisMax = 5;
    g->xUnitsPerPixel = 4.0 / 481;
    g->xOffset = -120;
    ASSERT_EQ(BuildTickSegments(g, 8, 5), 0);
    EXPECT_EQ(Columns(g->xTickSegments, 0, 5), (std::vector<int32_t>{80, 201, 321, 441, 560}));
    EXPECT_EQ(Columns(g->xTickSegments, 5, 8),
              (std::vector<int32_t>{116, 138, 153, 164, 174, 182, 189, 195}));

    g->logX = false;
    g->chartType = CHART_CATEGORY_BARS;
    g->xTickCount = 4;
    ASSERT_EQ(BuildTickSegments(g, 0, 5), 0);
    EXPECT_EQ(Columns(g->xTickSegments, 0, 4), (std::vector<int32_t>{140, 260, 380, 500}));
}

TEST(TickLabels, RectanglesAndBoundedFormatting) {
    Chart chart;
    GraphWindow* g = chart.graph;
    ASSERT_EQ(ComputeLayout(g), 0);
    const RECT wide = XTickLabelRect(g, 149, 18, 12);
    EXPECT_EQ(wide.left, 140);
    EXPECT_EQ(wide.right, 158);
    EXPECT_EQ(wide.top, 422);
    EXPECT_EQ(wide.bottom, 434);
    const RECT odd = XTickLabelRect(g, 149, 15, 12);
    EXPECT_EQ(odd.left, 142);
    EXPECT_EQ(odd.right, 157);
    const RECT y = YTickLabelRect(g, 327, 5, 12, 12);
    EXPECT_EQ(y.left, 8);
    EXPECT_EQ(y.right, 74);
    EXPECT_EQ(y.top, 321);
    EXPECT_EQ(y.bottom, 333);

    auto format = [](const char* text) {
        std::vector<char> stored;
        if (text != nullptr) stored.assign(text, text + std::strlen(text) + 1);
        return stored;
    };
    struct Case {
        const char* format;
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {"%.0f", 700, "700"},
        {"%.2f", 0.01, "0.01"},
        {nullptr, 700, ""},  // absent format: empty labels
        {"%s", 1, ""},       // not a tick-label format
        // A fixed form longer than 24 characters turns to 15 significant digits, never cut.
        {"%.0f", 1e23, "99999999999999991611392"},  // 23 characters: the fixed form
        {"%.0f", 1e30, "1e+30"},
        {"%.0f", 4.9999999999999994e24, "5e+24"},
        {"%.0f", -1.2345678901234567e300, "-1.23456789012346e+300"},
        {"%.30f", 1, "1"},
        {"%.21f", 1234.5, "1234.5"},
    };
    for (const Case& c : cases) {
        char label[25];
        FormatTickLabel(format(c.format), c.value, label);
        EXPECT_EQ(std::string(label), c.expected) << (c.format ? c.format : "none");
    }
}

TEST(Texts, AnchorsFollowTheRegions) {
    Chart chart;
    GraphWindow* g = chart.graph;
    SetTitle(g);
    SetTitle(g);  // replaces, does not add
    AddText(g, "note", 0, 0, 20, 10, TEXT_NOTE, 10);
    AddText(g, "note six", 0, 0, 20, 10, 6, 11);
    AddText(g, "free", 7, 9, 20, 10, 7, 12);
    ASSERT_EQ(g->texts.size(), 4u);
    {
        std::lock_guard<std::mutex> lock(g->chartLock);
        ASSERT_EQ(ComputeLayout(g), 0);
        DrawTexts(g);
    }
    EXPECT_EQ(g->texts[0]->textKind, TEXT_TITLE);
    EXPECT_EQ(g->texts[0]->anchorX, 320);
    EXPECT_EQ(g->texts[0]->anchorY, 33);
    for (size_t i : {size_t{1}, size_t{2}}) {
        EXPECT_EQ(g->texts[i]->anchorX, 320);
        EXPECT_EQ(g->texts[i]->anchorY, 240);
    }
    EXPECT_EQ(g->texts[3]->anchorX, 7);
    EXPECT_EQ(g->texts[3]->anchorY, 9);
    EXPECT_GT(g->texts[0]->textWidth, 0);  // measured by SetTitle
}

TEST(FrameDrawing, TickMarksAndGridInTheBackBuffer) {
    Chart chart;
    GraphWindow* g = chart.graph;
    SetRange(g, 0, 689.0625, 0, 32768);
    g->gridOn = true;
    ASSERT_EQ(Redraw(g), CHART_LINE);
    BackBuffer pixels(g->memDC);
    const COLORREF axis = chart.style.axisColour, grid = chart.style.gridColour;
    ASSERT_GE(g->xTickSegments.size(), 2u);
    const int32_t column = g->xTickSegments[1].x1;
    // A major x tick covers the rows B - 1 up to B - xTickLength.
    EXPECT_EQ(pixels.at(column, 414), axis);
    EXPECT_EQ(pixels.at(column, 411), axis);
    // The grid is dotted along the tick's column, strictly inside the plot.
    EXPECT_GT(pixels.count(grid, column, 100, column + 1, 200), 20);
    EXPECT_LT(pixels.count(grid, column, 100, column + 1, 200), 80);
    // No grid on the border columns; the border itself is drawn in the axis colour.
    EXPECT_EQ(pixels.count(grid, 80, 66, 81, 414), 0);
    EXPECT_EQ(pixels.at(80, 200), axis);
    EXPECT_EQ(pixels.at(560, 200), axis);
    // A major y tick covers the columns L to L + yTickLength - 1.
    const int32_t row = g->yTickSegments[1].y1;
    EXPECT_EQ(pixels.at(85, row), axis);
    EXPECT_EQ(pixels.count(grid, 100, row, 300, row + 1) > 50, true);
    // Margins carry the background colour away from labels and texts.
    EXPECT_EQ(pixels.at(2, 2), chart.style.backgroundColour);
}

TEST(FrameDrawing, WhiteModeIsBlackOnWhite) {
    Chart chart;
    GraphWindow* g = chart.graph;
    SetRange(g, 0, 689.0625, 0, 32768);
    SetTitle(g);
    g->gridOn = true;
    g->whiteMode = true;
    AddDataSet(g, "data", 2, 0x0000FF);
    const double x[2] = {100, 600}, y[2] = {16000, 16000};
    UpdateFirstDataSet(g, x, y, 2);
    ASSERT_EQ(Redraw(g), CHART_LINE);
    BackBuffer pixels(g->memDC);
    constexpr COLORREF WHITE = 0xFFFFFF, BLACK = 0x000000;
    EXPECT_EQ(pixels.at(2, 2), WHITE);
    EXPECT_EQ(pixels.at(300, 300), WHITE);
    EXPECT_EQ(pixels.at(80, 200), BLACK);
    EXPECT_GT(pixels.count(RGB(165, 165, 165), 100, 66, 540, 414), 100);
    EXPECT_GT(pixels.count(0x0000FF, 81, 66, 560, 415), 300);  // the trace keeps its colour
    // Labels and texts are written black on white.
    EXPECT_EQ(GetTextColor(g->memDC), BLACK);
    EXPECT_EQ(GetBkColor(g->memDC), WHITE);
    EXPECT_GT(pixels.count(BLACK, 150, 5, 490, 60), 20);
}

TEST(Texts, AlignmentBitsPlaceTheTextAroundItsAnchor) {
    struct Case {
        int32_t align;
        bool leftOfAnchor, rightOfAnchor, aboveAnchor, belowAnchor;
    };
    const Case cases[] = {
        {5, false, true, false, true},   // top-left corner on the anchor
        {10, true, false, true, false},  // bottom-right corner on the anchor
        {11, true, true, true, false},   // centred horizontally, bottom on the anchor
        {15, true, true, true, true},    // centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Chart chart;
        GraphWindow* g = chart.graph;
        SIZE extent = {0, 0};
        SelectObject(g->memDC, g->xLabelFont);
        GetTextExtentPoint32A(g->memDC, "WWWW", 4, &extent);
        AddText(g, "WWWW", 320, 240, extent.cx, extent.cy, 7, 1);  // kind 7 keeps its anchor
        g->texts[0]->textAlign = c.align;
        ASSERT_EQ(RedrawWithoutData(g), CHART_LINE);
        BackBuffer pixels(g->memDC);
        const COLORREF plot = chart.style.plotColour;
        auto inked = [&](int left, int top, int right, int bottom) {
            return (right - left) * (bottom - top) - pixels.count(plot, left, top, right, bottom) >
                   0;
        };
        EXPECT_EQ(inked(250, 200, 318, 280), c.leftOfAnchor);
        EXPECT_EQ(inked(322, 200, 390, 280), c.rightOfAnchor);
        EXPECT_EQ(inked(250, 200, 390, 238), c.aboveAnchor);
        EXPECT_EQ(inked(250, 242, 390, 280), c.belowAnchor);
    }
}

}  // namespace
