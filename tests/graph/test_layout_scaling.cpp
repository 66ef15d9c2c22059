// Layout of the chart window and automatic axis scaling: the worked example at 640 x 480 and 96
// pixels per inch, the 1-2-5 choice for given label extents, re-rounding, equal, reversed and
// logarithmic ranges, and the refusals that keep the previous axis.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "graph/chart_layout.h"
#include "graph/renderer_common.h"

namespace {

using chart_test::Chart;

// A measurement that gives every sample label the same extent, remembering the last sample.
struct FixedExtent {
    uint32_t extent;
    // May be null when a test has no interest in the sample text.
    std::string* lastSample;
    uint32_t operator()(const std::string& sample) const {
        if (lastSample != nullptr) *lastSample = sample;
        // An empty sample measures 0 whatever the fixed extent is, as real text would.
        return sample.empty() ? 0u : extent;
    }
};

// Gives only the bounding box, so it says nothing about slanted sides. The box starts at zero, so
// a call that fills nothing in yields an empty rectangle.
RECT Box(HRGN region) {
    RECT box = {0, 0, 0, 0};
    GetRgnBox(region, &box);
    return box;
}

void ExpectRect(const RECT& actual, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right, right);
    EXPECT_EQ(actual.bottom, bottom);
}

TEST(RoundHalfUp, HalvesGoUpOnTheExactFraction) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, expected;
    };
    // Halves go towards positive infinity, so -2.5 becomes -2. The value just below 0.5 and the
    // odd value 2^52 + 1 catch a plain floor(x + 0.5): the addition itself rounds, giving 1 for
    // the first and 2^52 + 2 for the second.
    const Case cases[] = {{2.5, 3},   {-2.5, -2},
                          {-2.6, -3}, {0.49999999999999994, 0},
                          {7, 7},     {4503599627370497.0, 4503599627370497.0},
                          {inf, inf}, {-inf, -inf}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.expected) << c.x;
    // NaN is unequal even to itself, so it cannot go through the table's comparison.
    EXPECT_TRUE(std::isnan(RoundHalfUp(nan)));
    // NaN and values beyond 32 bits, such as 3e9, give the marker INT32_MIN. Values in range are
    // cut towards zero, so -7.9 becomes -7 and not -8.
    EXPECT_EQ(ToPixel(nan), INT32_MIN);
    EXPECT_EQ(ToPixel(3e9), INT32_MIN);
    EXPECT_EQ(ToPixel(-7.9), -7);
}

TEST(ChartLayout, WorkedExampleAt640x480) {
    Chart chart;
    GraphWindow* g = chart.graph;
    ASSERT_NE(g->hwnd, nullptr);
    // The margins depend on font heights, which follow the pixel density, so the numbers below
    // hold only at 96.
    ASSERT_EQ(GetDeviceCaps(g->memDC, LOGPIXELSY), 96);
    EXPECT_EQ(ComputeLayout(g), 0);
    // Two margins of 80 leave 480 of the 640 columns, three quarters. The vertical 65 equals the
    // lower limit of five title heights that the end of this test checks.
    EXPECT_EQ(g->marginX, 80);
    EXPECT_EQ(g->marginY, 65);
    // The right and bottom edges belong to the plot: 640 - 80 = 560 and 480 - 65 = 415. The
    // regions below end at 561 and 416 because GDI regions leave out their right and bottom edges.
    ExpectRect(g->plotRect, 80, 65, 560, 415);
    EXPECT_EQ(g->xLabelGap, 4);
    EXPECT_EQ(g->yLabelGap, 6);
    EXPECT_EQ(g->xTickLength, 4);
    EXPECT_EQ(g->yTickLength, 6);
    POINT corners[5][4];
    LayoutRegionCorners(g, corners);
    // Neighbouring trapezoids share the line from a plot corner to the client corner, so together
    // with the plot they tile the whole client area. The order of corners within each region is
    // part of the check.
    const POINT expected[5][4] = {
        {{80, 65}, {561, 65}, {561, 416}, {80, 416}},   // plot
        {{0, 480}, {80, 416}, {80, 65}, {0, 0}},        // left
        {{0, 480}, {80, 416}, {561, 416}, {640, 480}},  // bottom
        {{0, 0}, {640, 0}, {561, 65}, {80, 65}},        // top
        {{640, 0}, {640, 480}, {561, 416}, {561, 65}},  // right
    };
    for (int region = 0; region < 5; ++region) {
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(corners[region][corner].x, expected[region][corner].x)
                << region << " " << corner;
            EXPECT_EQ(corners[region][corner].y, expected[region][corner].y)
                << region << " " << corner;
        }
    }
    ExpectRect(Box(g->plotRegion), 80, 65, 561, 416);
    ExpectRect(Box(g->topRegion), 0, 0, 640, 65);
    // The slanted sides of the other trapezoids meet the client corners in single points, which
    // the layer's fill rule may leave out: their boxes agree to within a few pixels.
    auto near = [](const RECT& box, LONG left, LONG top, LONG right, LONG bottom) {
        EXPECT_LE(std::abs(box.left - left), 2);
        EXPECT_LE(std::abs(box.top - top), 2);
        EXPECT_LE(std::abs(box.right - right), 2);
        EXPECT_LE(std::abs(box.bottom - bottom), 2);
    };
    near(Box(g->bottomRegion), 0, 416, 640, 480);
    near(Box(g->leftRegion), 0, 0, 80, 480);
    near(Box(g->rightRegion), 561, 0, 640, 480);

    // The margins never fall below five axis-title heights (5 x 13).
    for (double fraction : {1.5, std::numeric_limits<double>::quiet_NaN()}) {
        // A fraction above 1 would make the margins negative and NaN would make them meaningless;
        // both must end at the lower limit, with the layout still succeeding.
        g->plotFraction = fraction;
        EXPECT_EQ(ComputeLayout(g), 0);
        EXPECT_EQ(g->marginX, 65);
        EXPECT_EQ(g->marginY, 65);
    }
}

TEST(ChartLayout, TooSmallAndShortClientAreas) {
    // 130 pixels wide: L = R = 65, the layout fails and SetRange keeps the previous axis.
    Chart narrow(130, 480);
    EXPECT_EQ(ComputeLayout(narrow.graph), -1);
    // The rectangle is written even though the layout fails: 130 - 65 = 65, so left and right
    // coincide.
    EXPECT_EQ(narrow.graph->plotRect.left, 65);
    EXPECT_EQ(narrow.graph->plotRect.right, 65);
    // SetRange answers 0 even when it could not scale, so callers must look at the axis to learn
    // whether the range was taken.
    EXPECT_EQ(SetRange(narrow.graph, 0, 100, 0, 1), 0);
    EXPECT_EQ(narrow.graph->xAxisMax, 0.0);
    EXPECT_EQ(narrow.graph->xTickCount, 0);

    // Less than 88 pixels high (and 90 wide) with a tiny axis title: ticks of 1 pixel.
    GraphStyle style = chart_test::PlugInStyle();
    // At the usual title size the lower limit of 65 on each side would not fit into 80 pixels and
    // the layout would fail before the tick lengths could be checked.
    style.axisTitleFontSize = 1;
    Chart small(80, 80, CHART_LINE, style);
    EXPECT_EQ(ComputeLayout(small.graph), 0);
    EXPECT_EQ(small.graph->xTickLength, 1);
    EXPECT_EQ(small.graph->yTickLength, 1);
}

TEST(LinearScaling, ChoiceOfStepForGivenLabelExtents) {
    struct Case {
        double r0, r1;
        int64_t room;
        uint32_t extent;
        double start, end;
        std::vector<double> ticks;
        int32_t minors;
        const char* sample;
    };
    // The first four rows keep the range and shrink the room. Seven intervals of 18 pixels need
    // 126, which fits 480 but not 100; steps of 200 need 3.5 x 18 = 63, which fits 100 but not 40;
    // steps of 500 need about 25, which fits 40 but not 10, so the whole axis becomes one
    // interval. The axis end stays 700 even where the last tick is 800.
    const std::vector<Case> cases = {
        {0, 689.0625, 480, 18, 0, 700, {0, 100, 200, 300, 400, 500, 600, 700}, 3, "000"},
        {0, 689.0625, 100, 18, 0, 700, {0, 200, 400, 600, 800}, 1, "000"},
        {0, 689.0625, 40, 18, 0, 700, {0, 500}, 2, "000"},
        {0, 689.0625, 10, 18, 0, 700, {0, 700}, 1, "000"},
        {0, 32768, 350, 15, 0, 40000, {0, 10000, 20000, 30000, 40000}, 5, "00000"},
        {5, 5, 350, 15, 5, 5, {5, 5}, 1, "0"},
        {-5, 0.5, 480, 18, -5, 1, {-5, 1}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r0 << " to " << c.r1 << " in " << c.room);
        // Fresh for each case, so an expected empty sample cannot be confused with text left by
        // the case before.
        std::string sample;
        const AxisScale axis =
            ScaleLinearAxis(c.r0, c.r1, c.room, false, FixedExtent{c.extent, &sample});
        EXPECT_EQ(axis.start, c.start);
        EXPECT_EQ(axis.end, c.end);
        EXPECT_EQ(axis.ticks, c.ticks);
        EXPECT_EQ(axis.minorCount, c.minors);
        EXPECT_EQ(axis.decimals, 0);
        EXPECT_EQ(sample, c.sample);
    }

    // 32-bit full scale: step 10^8, axis 0 to 2.2 x 10^9, 22 intervals when they fit.
    const AxisScale full = ScaleLinearAxis(0, 2147483520.0, 350, false, FixedExtent{15, nullptr});
    EXPECT_EQ(full.end, 2.2e9);
    // Stops the test here if the size is wrong, since the next line reads the second tick.
    ASSERT_EQ(full.ticks.size(), 23u);
    EXPECT_EQ(full.ticks[1], 1e8);
}

TEST(LinearScaling, ReRoundingGoesCoarserThenStays) {
    struct Step {
        double r1, end;
        int32_t decimals;
    };
    // Each range end is the axis end the step before produced. 3.14 rounds up to 3.2 with one
    // decimal, 3.2 fed back goes to 4 with none, and 4 stays. Feeding an axis back in is thus not
    // neutral until it has settled, which is why the requested range has to be kept apart from the
    // axis.
    const std::vector<std::vector<Step>> sequences = {
        {{3.14, 3.2, 1}, {3.2, 4, 0}, {4, 4, 0}},
        {{316, 320, 0}, {320, 400, 0}, {400, 400, 0}},
    };
    for (const auto& sequence : sequences) {
        for (const Step& step : sequence) {
            const AxisScale axis =
                ScaleLinearAxis(0, step.r1, 480, false, FixedExtent{18, nullptr});
            // 3.2 has no exact binary form, so the comparison allows the last few bits to differ.
            EXPECT_DOUBLE_EQ(axis.end, step.end) << step.r1;
            EXPECT_EQ(axis.start, 0.0);
            EXPECT_EQ(axis.decimals, step.decimals) << step.r1;
        }
    }
    EXPECT_EQ(ScaleLinearAxis(0, 5e-10, 480, false, FixedExtent{18, nullptr}).decimals, 10);
}

TEST(LogarithmicScaling, DecadesTicksAndDecimals) {
    struct Case {
        double r0, r1, lo, hi;
        std::vector<double> ticks;
        int32_t decimals;
    };
    // Start and end are powers of ten, while the ticks are plain values. 20 to 20000 has
    // logarithms of about 1.3 and 4.3, widened to 1 and 5. A range starting at 0 has no logarithm
    // there and starts at power 0; with an end of 0.05 the end power is -1, below the start, so
    // there are no ticks.
    const std::vector<Case> cases = {
        {20, 20000, 1, 5, {10, 100, 1000, 10000, 100000}, 0},
        {0.05, 10, -2, 1, {0.01, 0.1, 1, 10}, 2},
        {0, 1000, 0, 3, {1, 10, 100, 1000}, 0},
        {100, 100, 2, 2, {100}, 0},
        {50, 50, 1, 2, {10, 100}, 0},
        {0, 0.05, 0, -1, {}, 0},
    };
    for (const Case& c : cases) {
        const AxisScale axis = ScaleLogarithmicAxis(c.r0, c.r1);
        EXPECT_EQ(axis.start, c.lo) << c.r0;
        EXPECT_EQ(axis.end, c.hi) << c.r0;
        ASSERT_EQ(axis.ticks.size(), c.ticks.size()) << c.r0;
        for (size_t i = 0; i < c.ticks.size(); ++i) EXPECT_DOUBLE_EQ(axis.ticks[i], c.ticks[i]);
        // The eight marks are the multiples 2 to 9 within a decade, whatever the range.
        EXPECT_EQ(axis.minorCount, 8);
        EXPECT_EQ(axis.decimals, c.decimals);
    }
}

TEST(SetRange, PlugInRangeScalesWithTheMeasuredLabels) {
    Chart chart;
    GraphWindow* g = chart.graph;
    ASSERT_EQ(SetRange(g, 0, 689.0625, 0, 32768), 0);
    SIZE digits = {0, 0};
    // Text is measured with the font selected into the device context. The real width depends on
    // the installed font, so the expected axis is worked out from it instead of being written as
    // fixed numbers.
    SelectObject(g->memDC, g->xLabelFont);
    GetTextExtentPoint32A(g->memDC, "000", 3, &digits);
    const AxisScale expected = ScaleLinearAxis(
        0, 689.0625, 480, false, FixedExtent{static_cast<uint32_t>(digits.cx), nullptr});
    EXPECT_EQ(g->xTickValues, expected.ticks);
    EXPECT_EQ(g->xMinorPerInterval, expected.minorCount);
    EXPECT_EQ(g->xAxisMax, 700.0);
    EXPECT_EQ(g->yAxisMax, 40000.0);
    // The plot edges are inclusive, so the width is 481 columns (80 to 560) and the height 351
    // rows (65 to 415), not 480 and 350.
    EXPECT_DOUBLE_EQ(g->xUnitsPerPixel, 700.0 / 481);
    EXPECT_DOUBLE_EQ(g->yUnitsPerPixel, 40000.0 / 351);
    EXPECT_EQ(g->xOffset, 0);
    EXPECT_EQ(g->yOffset, 0);
    EXPECT_STREQ(g->xLabelFormat.data(), "%.0f");
    // The request is stored unrounded beside the axis end of 700, so a later rescale starts from
    // what was asked for.
    EXPECT_EQ(g->reqXMax, 689.0625);
    EXPECT_FALSE(g->xTickSegments.empty());

    // A reversed or NaN range is refused: the axis stays, SetRange still answers 0.
    EXPECT_EQ(AutoScaleXY(g, 10, 1, 0, 1), -1);
    // The NaN is on the y axis only, yet the valid x range is dropped as well: both axes change
    // together or not at all.
    EXPECT_EQ(SetRange(g, 0, 1, std::numeric_limits<double>::quiet_NaN(), 1), 0);
    EXPECT_EQ(g->xAxisMax, 700.0);
    EXPECT_EQ(g->reqXMax, 689.0625);

    // Equal ends: scale 0, offsets 0.
    SetRange(g, 5, 5, 0, 1);
    EXPECT_EQ(g->xUnitsPerPixel, 0.0);
    // With a scale of 0 there is nothing to divide by, so the offsets are left at 0 and -1 is
    // returned.
    EXPECT_EQ(ComputeOffsets(g), -1);
    EXPECT_EQ(g->xOffset, 0);
    EXPECT_EQ(g->yOffset, 0);

    // Ten decimals.
    SetRange(g, 0, 5e-10, 0, 1);
    EXPECT_STREQ(g->xLabelFormat.data(), "%.10f");

    // Two logarithmic axes ending below the first decade: no ticks on either axis.
    g->logX = g->logY = true;
    SetRange(g, 0, 0.05, 0, 0.05);
    EXPECT_EQ(g->xTickCount, 0);
    EXPECT_EQ(g->yTickCount, 0);
    // Earlier ranges produced segments, so an empty list shows that the old marks are cleared and
    // not left for the next frame.
    EXPECT_TRUE(g->xTickSegments.empty());
    SetRange(g, 20, 20000, 0.05, 10);
    EXPECT_EQ(g->xAxisMin, 1.0);
    EXPECT_STREQ(g->yLabelFormat.data(), "%.2f");
    // Four decades over 481 columns make 4 / 481 per pixel, so the axis start at power 1 lies
    // 120.25 pixels from zero, which rounds to -120.
    EXPECT_EQ(g->xOffset, -120);

    // An unknown chart type scales nothing.
    for (int32_t type : {0, 5}) {
        g->chartType = type;
        EXPECT_EQ(AutoScale(g, 0, 1, 0, 1), -1);
        EXPECT_EQ(SetRange(g, 0, 1, 0, 1), 0);
        // Still the 1 of the logarithmic axis above, not the 0 just asked for.
        EXPECT_EQ(g->xAxisMin, 1.0);
    }
}

TEST(SetRange, TickValueStoresAndTheCategoryScaler) {
    Chart chart(640, 480, CHART_CATEGORY_BARS);
    GraphWindow* g = chart.graph;
    const double values[2] = {0, 1};
    EXPECT_EQ(SetTickValues(g, 2, values, "%.0f", 2, values, "%.1f"), 0);
    // An empty y list fails the whole call and also clears the x ticks and format that the call
    // before had stored, so the axes never hold half a set.
    EXPECT_EQ(SetTickValues(g, 2, values, "%.0f", 0, values, "%.1f"), -1);
    EXPECT_EQ(g->xTickCount, 0);
    EXPECT_TRUE(g->xTickValues.empty());
    EXPECT_TRUE(g->xLabelFormat.empty());

    EXPECT_EQ(AutoScaleY(g, 0, 10), -1);  // no data set
    AddDataSet(g, "bars", 4, 0xFF);
    // A reversed range has its own answer, -2, apart from the -1 for a chart without data.
    EXPECT_EQ(AutoScaleY(g, 10, 0), -2);
    // A value that scaling would not arrive at by chance, so the last check can tell an untouched
    // offset from a recomputed one.
    g->xOffset = 17;
    ComputeLayout(g);
    EXPECT_EQ(AutoScaleY(g, 0, 10), 0);
    // One tick per category: the set was added with a capacity of 4 and has received no values
    // yet.
    EXPECT_EQ(g->xTickCount, 4);
    EXPECT_EQ(g->xMinorPerInterval, 0);
    SetRange(g, 0, 0, 0, 10);
    EXPECT_EQ(g->xOffset, 17);  // category bars keep their x offset
}

}  // namespace
