// The line renderer: the envelope's worked examples, polyline against envelope at n = W and
// n = W + 1 with their different rounding at -2.5, the failures (-1 keeps the sets drawn before,
// -2 for logarithms), visibility, draw order and the border, read back from the back buffer.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "chart_fixture.h"
#include "graph/data_sets.h"
#include "graph/line_renderer.h"
#include "graph/renderer_common.h"

namespace {

using chart_test::BackBuffer;
using chart_test::Chart;

// A COLORREF is laid out as 0x00BBGGRR, so blue is the high value and red the low one.
constexpr COLORREF RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000, BLACK = 0x000000;

// BuildEnvelope returns how many points it used, and q may be longer than that. Trimming it here
// keeps leftover entries out of the comparisons.
std::vector<POINT> Outline(const std::vector<int32_t>& px, const std::vector<int32_t>& py,
                           int32_t columns) {
    std::vector<POINT> q;
    const int32_t count = BuildEnvelope(px, py, columns, q);
    q.resize(static_cast<size_t>(count));
    return q;
}

void ExpectPoints(const std::vector<POINT>& actual, const std::vector<POINT>& expected) {
    // The assertion leaves only this helper when the sizes differ, which keeps the loop from
    // reading past the shorter list; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << i;
    }
}

TEST(Envelope, WorkedExamples) {
    // Column 10 spans rows 40 to 60 and column 11 spans 45 to 47. The path runs along the smallest
    // rows from left to right and comes back along the largest, so every column gives two points.
    ExpectPoints(Outline({10, 10, 10, 11, 11}, {50, 40, 60, 45, 47}, 4),
                 {{10, 40}, {11, 45}, {11, 47}, {10, 60}});
    // The first column holds one row: the path starts and ends on the same point.
    ExpectPoints(Outline({10, 11, 11, 11, 11}, {50, 45, 47, 46, 44}, 4),
                 {{10, 50}, {11, 44}, {11, 47}, {10, 50}});
    // Three columns kept, the point in the fourth left out.
    const std::vector<POINT> three = Outline({10, 10, 11, 12, 12, 13}, {5, 6, 7, 8, 9, 1}, 3);
    // Two points for each of the three kept columns.
    ASSERT_EQ(three.size(), 6u);
    for (const POINT& point : three) EXPECT_NE(point.x, 13);
}

// A chart whose plot and scales are set by hand: plot columns left..right, rows 0..100, one unit
// per pixel, offsets 0; the back buffer cleared to black before each draw.
struct HandScaledChart {
    Chart chart;
    GraphWindow* g = chart.graph;
    // The scales are written directly and SetRange is not called, since it would replace them. A
    // value x lands on column left + x and a value y on row 100 - y. The plot's right edge is
    // inclusive, and x values up to 1000 count as in range even where they lie beyond the plot.
    HandScaledChart(int32_t left, int32_t right) {
        g->plotRect = {left, 0, right, 100};
        g->xAxisMin = 0;
        g->xAxisMax = 1000;
        g->xUnitsPerPixel = 1;
        g->yUnitsPerPixel = 1;
        g->xOffset = g->yOffset = 0;
    }
    void AddSet(const std::vector<double>& x, const std::vector<double>& y, COLORREF colour) {
        const int32_t count = static_cast<int32_t>(x.size());
        // An empty set still gets a capacity of 1; its count is then set to 0 by hand instead of
        // passing an empty list on.
        AddDataSet(g, "set", count > 0 ? count : 1, colour);
        DataSet* set = g->dataSets.back();
        if (count > 0) {
            SetDataSetValues(set, x.data(), y.data(), count);
        } else {
            set->valueCount = 0;
        }
    }
    int Draw() {
        // DrawLines is called directly here, so the chart's lock is taken around both the clearing
        // and the drawing.
        std::lock_guard<std::mutex> lock(g->chartLock);
        HBRUSH clear = CreateSolidBrush(BLACK);
        RECT all = {0, 0, 640, 480};
        FillRect(g->memDC, &all, clear);
        DeleteObject(clear);
        return DrawLines(g);
    }
};

TEST(LineRenderer, PolylineAtWAndEnvelopeAtWPlusOneRoundTheHalfApart) {
    // W = 4 columns (10 to 13); every y is 2.5, so each sum lies on a negative half.
    HandScaledChart plain(10, 13);
    // Four points on four columns is the largest count still drawn as a polyline. It rounds -2.5
    // away from zero to -3 before adding the bottom row, which gives row 97.
    plain.AddSet({0, 1, 2, 3}, {2.5, 2.5, 2.5, 2.5}, RED);
    ASSERT_EQ(plain.Draw(), 0);
    {
        BackBuffer pixels(plain.g->memDC);
        EXPECT_EQ(pixels.at(11, 97), RED);  // B + round(-2.5) = 100 - 3
        EXPECT_EQ(pixels.count(RED, 10, 98, 14, 99), 0);
    }
    HandScaledChart envelope(10, 13);
    // The fifth point repeats the last one, so the shape is the same but the count exceeds the
    // columns and the envelope is used. It rounds the finished sum 97.5 upwards, which gives row
    // 98. Sharing one rounding between the two paths would move one of them by a pixel.
    envelope.AddSet({0, 1, 2, 3, 3}, {2.5, 2.5, 2.5, 2.5, 2.5}, RED);
    ASSERT_EQ(envelope.Draw(), 0);
    BackBuffer pixels(envelope.g->memDC);
    EXPECT_EQ(pixels.at(11, 98), RED);  // round(B - 2.5) = 98
    EXPECT_EQ(pixels.count(RED, 10, 97, 14, 98), 0);
}

TEST(LineRenderer, EnvelopeFillsTheBandOfEachColumn) {
    // 200 points over the 50 columns 20 to 69, alternating rows 30 and 70 within each column.
    HandScaledChart chart(20, 69);
    std::vector<double> x, y;
    for (int i = 0; i < 200; ++i) {
        // Integer division puts four points on each column, so 200 points cover x = 0 to 49. The
        // values 70 and 30 land on rows 30 and 70.
        x.push_back(i / 4);
        y.push_back(i % 2 == 0 ? 70 : 30);
    }
    chart.AddSet(x, y, GREEN);
    ASSERT_EQ(chart.Draw(), 0);
    BackBuffer pixels(chart.g->memDC);
    for (int column : {25, 40, 60}) {
        // The count takes rows 30 to 69, which makes 40, and stops short of the lower edge at row
        // 70.
        EXPECT_EQ(pixels.count(GREEN, column, 30, column + 1, 70), 40) << column;
        EXPECT_EQ(pixels.at(column, 20), BLACK);
        EXPECT_EQ(pixels.at(column, 80), BLACK);
    }
}

TEST(LineRenderer, FailuresKeepEarlierSetsAndDropTheRest) {
    struct Case {
        const char* what;
        bool logY;
        std::vector<double> failingX, failingY;
        int expected;
    };
    // 2000 lies beyond the axis end of 1000, which leaves a single usable point, too few for a
    // line. Zero and negative values have no logarithm, and on the y axis they fail the draw with
    // -2.
    const Case cases[] = {
        {"no values", false, {}, {}, -1},
        {"one value in range", false, {5, 2000}, {10, 10}, -1},
        {"zero on a logarithmic y axis", true, {5, 6, 7}, {10, 0, 10}, -2},
        {"negative on a logarithmic y axis", true, {5, 6, 7}, {10, -1, 10}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandScaledChart chart(20, 120);
        chart.g->logY = c.logY;
        chart.AddSet({10, 50, 90}, {1, 1, 1}, RED);  // log10(1) = 0: row B
        // The failing set sits between two good ones, so the result shows both that red stays on
        // the buffer and that blue is never reached.
        chart.AddSet(c.failingX, c.failingY, GREEN);
        chart.AddSet({10, 50, 90}, {5, 5, 5}, BLUE);
        EXPECT_EQ(chart.Draw(), c.expected);
        BackBuffer pixels(chart.g->memDC);
        EXPECT_GT(pixels.count(RED, 20, 0, 121, 101), 50);
        // The first value of the logarithmic cases is valid, yet nothing of that set may appear:
        // it fails before any of its line is drawn.
        EXPECT_EQ(pixels.count(GREEN, 0, 0, 640, 480), 0);
        EXPECT_EQ(pixels.count(BLUE, 0, 0, 640, 480), 0);
        EXPECT_EQ(pixels.count(chart.chart.style.axisColour, 20, 0, 121, 1), 0);  // no border
    }
}

TEST(LineRenderer, VisibilityDrawOrderAndBorder) {
    HandScaledChart empty(20, 120);
    // A chart without sets succeeds but leaves the border out too, unlike the chart below whose
    // only set is hidden.
    EXPECT_EQ(empty.Draw(), 0);
    {
        BackBuffer pixels(empty.g->memDC);
        EXPECT_EQ(pixels.count(empty.chart.style.axisColour, 20, 0, 121, 1), 0);  // nothing at all
    }

    HandScaledChart hidden(20, 120);
    hidden.AddSet({10, 50}, {5, 5}, RED);
    // A value other than 0 and 1, so visible cannot be treated as a plain true or false: 2 hides
    // the trace.
    hidden.g->dataSets[0]->visible = 2;
    EXPECT_EQ(hidden.Draw(), 0);
    {
        BackBuffer pixels(hidden.g->memDC);
        EXPECT_EQ(pixels.count(RED, 0, 0, 640, 480), 0);
        EXPECT_GT(pixels.count(hidden.chart.style.axisColour, 20, 0, 121, 1), 90);  // border
    }

    // Priorities 5 and 0 in list order: the second is drawn first, the first on top of it.
    HandScaledChart ordered(20, 120);
    AddDataSet(ordered.g, "top", 2, RED);
    ordered.g->dataSets[0]->drawPriority = 5;
    AddDataSet(ordered.g, "under", 2, GREEN);
    // Both sets follow the same line, so the one drawn last covers the other completely and a
    // single green pixel would show the wrong order.
    const double x[2] = {10, 80}, y[2] = {50, 50};
    SetDataSetValues(ordered.g->dataSets[0], x, y, 2);
    SetDataSetValues(ordered.g->dataSets[1], x, y, 2);
    EXPECT_EQ(ordered.Draw(), 0);
    BackBuffer pixels(ordered.g->memDC);
    EXPECT_EQ(pixels.at(60, 50), RED);
    EXPECT_EQ(pixels.count(GREEN, 0, 0, 640, 480), 0);
}

TEST(LineRenderer, LogarithmicXLeavesOutZeroHertz) {
    HandScaledChart chart(20, 120);
    chart.g->logX = true;
    chart.g->xAxisMin = 0;  // decades 0 to 2 over 100 columns
    chart.g->xAxisMax = 2;
    // 0.02 decades per pixel spread the two decades over 100 columns.
    chart.g->xUnitsPerPixel = 0.02;
    // A zero on the logarithmic x axis is skipped and the draw still succeeds, whereas on the y
    // axis it fails the set. The next point, 1, has logarithm 0 and lands on column 20, so nothing
    // may appear to its left.
    chart.AddSet({0, 1, 10, 100}, {50, 50, 50, 50}, RED);
    EXPECT_EQ(chart.Draw(), 0);
    BackBuffer pixels(chart.g->memDC);
    EXPECT_EQ(pixels.at(70, 50), RED);  // log10 10 = 1: column 20 + 50
    EXPECT_EQ(pixels.count(RED, 0, 0, 20, 480), 0);
}

TEST(LineRenderer, ExtremeValuesAndZeroScalesStayInsideTheBackBuffer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double xMin, xMax, yMin, yMax;
        int points;
    };
    // The plot is 481 columns wide, so 12 points take the polyline path and 3000 the envelope.
    // Equal ends make the units per pixel 0, so the position of a point comes from a division by
    // zero.
    const Case cases[] = {
        {"polyline, normal scales", 0, 100, 0, 10, 12},
        {"envelope, normal scales", 0, 100, 0, 10, 3000},
        {"equal ends on both axes", 5, 5, 3, 3, 12},
        {"equal ends, envelope", 5, 5, 3, 3, 3000},
    };
    // The last two lie one beyond each end of the 32-bit range, where a plain conversion to int is
    // undefined. The 5 is the only ordinary value, so wild and normal points adjoin.
    const double wild[] = {nan, inf, -inf, 1e300, -1e300, 5, 2147483648.0, -2147483649.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart;
        GraphWindow* g = chart.graph;
        AddDataSet(g, "wild", c.points, RED);
        SetRange(g, c.xMin, c.xMax, c.yMin, c.yMax);
        std::vector<double> x(static_cast<size_t>(c.points)), y(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            // The x values stay within the axis, so no point is dropped for its x and the odd y
            // values do reach the conversion to pixels.
            x[i] =
                c.xMin + (c.xMax - c.xMin) * static_cast<double>(i) / static_cast<double>(x.size());
            y[i] = wild[i % 8];
        }
        UpdateFirstDataSet(g, x.data(), y.data(), c.points);
        EXPECT_EQ(Redraw(g), CHART_LINE);
        BackBuffer pixels(g->memDC);
        EXPECT_EQ(pixels.image.width, 640);
        // A point in the corner of the margin, far from the plot's left edge at 80.
        EXPECT_EQ(pixels.at(2, 2), chart.style.backgroundColour);  // margins painted over the trace
    }
}

TEST(Redraw, ResultsPerChartTypeAndFailedLayout) {
    Chart chart;
    GraphWindow* g = chart.graph;
    SetRange(g, 0, 100, 0, 1);
    EXPECT_EQ(Redraw(g), CHART_LINE);  // no data set: tick marks and frame still drawn
    for (int32_t type : {0, 5}) {
        g->chartType = type;
        EXPECT_EQ(Redraw(g), -1);
        // Without data the chart type is handed back unchanged, even when it names no renderer,
        // while the full redraw above refuses it.
        EXPECT_EQ(RedrawWithoutData(g), type);
    }
    g->chartType = CHART_LINE;
    // During a sizing loop both redraws refuse, even though the chart type is valid again.
    g->sizing = true;
    EXPECT_EQ(Redraw(g), -1);
    EXPECT_EQ(RedrawWithoutData(g), -1);
    g->sizing = false;

    // Two margins of 65 use up the whole width of 130, so the layout fails and both calls return
    // -1.
    Chart narrow(130, 200);
    narrow.graph->whiteMode = true;
    EXPECT_EQ(RedrawWithoutData(narrow.graph), -1);
    {
        BackBuffer pixels(narrow.graph->memDC);
        // The buffer is painted despite the failure: white here because of whiteMode, while the
        // full redraw below fills it with the background colour.
        EXPECT_EQ(pixels.at(65, 100), 0xFFFFFFu);
    }
    EXPECT_EQ(Redraw(narrow.graph), -1);
    BackBuffer pixels(narrow.graph->memDC);
    EXPECT_EQ(pixels.at(65, 100), narrow.style.backgroundColour);
}

}  // namespace
