// Interval bars read back from the chart's back buffer: bar edges, the zero line, the column
// limit, peak marks, white mode and the logarithmic y axis.

#include "tests/graph/test_bar_fixture.h"

namespace {

using namespace bar_test;

class IntervalBarsTest : public BarChartTest {
protected:
    void SetUp() override {
        BarChartTest::SetUp();
        UseChartType(CHART_INTERVAL_BARS);
    }
};

TEST_F(IntervalBarsTest, BarFrom100To200CoversColumns181To278AndStopsAboveTheZeroLine) {
    // One unit per pixel, offsets 0. The first interval starts before xAxisMin and is left out,
    // the third is two pixels wide and gives a rectangle of no width.
    ApplyScale({});
    ASSERT_EQ(L(), 80);
    DataSet* set = AddSet(3, RED);
    SetIntervals(set, {-50, 100, 300}, {-10, 200, 302}, {40, 50, 60});
    set->visible = 0;  // not consulted by the bar renderers

    ASSERT_EQ(RenderOnSentinel(), 0);
    const int32_t row = B() - 1;
    EXPECT_EQ(Pixel(180, row), SENTINEL);
    EXPECT_EQ(Pixel(181, row), RED);
    EXPECT_EQ(Pixel(278, row), RED);
    EXPECT_EQ(Pixel(279, row), SENTINEL);
    // The top is row B - 50; the bottom edge is the zero line, row B, which the fill leaves out.
    EXPECT_EQ(Pixel(230, B() - 50), RED);
    EXPECT_EQ(Pixel(230, B() - 51), SENTINEL);
    EXPECT_EQ(Pixel(230, B()), AXIS);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 98 * 50);
    EXPECT_TRUE(BorderDrawn());
}

TEST_F(IntervalBarsTest, BarsStandOnTheRowOfTheValueZero) {
    // A y axis from -100: the value 0 lies 100 rows above the plot's bottom edge.
    PixelScale scale;
    scale.yAxisMin = -100;
    scale.yOffset = -100;
    ApplyScale(scale);
    DataSet* set = AddSet(1, RED);
    SetIntervals(set, {100}, {200}, {30});

    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(TopRowOf(RED, 230), B() - 130);
    EXPECT_EQ(Pixel(230, B() - 101), RED);
    EXPECT_EQ(Pixel(230, B() - 100), SENTINEL);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 98 * 30);
}

TEST_F(IntervalBarsTest, SumsOnAHalfRoundAwayFromZero) {
    ApplyScale({});
    DataSet* set = AddSet(1, RED);
    SetIntervals(set, {100.5}, {200.5}, {50.5});  // u = 100.5 -> 101, v = -50.5 -> -51

    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(Pixel(181, B() - 1), SENTINEL);
    EXPECT_EQ(Pixel(182, B() - 1), RED);
    EXPECT_EQ(Pixel(279, B() - 1), RED);
    EXPECT_EQ(TopRowOf(RED, 230), B() - 51);
}

// Intervals [k, k + 3]: bar k fills the single column L + k + 1, so W bars fill the plot.
class IntervalColumnLimitTest : public IntervalBarsTest {
protected:
    void FillWithIntervals(DataSet* set, int32_t count, double height) {
        for (int32_t k = 0; k < count; ++k) {
            set->xValues[k] = k;
            set->xEndValues[k] = k + 3;
            set->yValues[k] = height;
        }
    }
};

TEST_F(IntervalColumnLimitTest, AsManyIntervalsAsColumnsAreAllDrawn) {
    PixelScale scale;
    scale.xAxisMax = 10000;
    ApplyScale(scale);
    DataSet* bars = AddSet(W(), RED);
    FillWithIntervals(bars, W(), 20);
    DataSet* later = AddSet(1, BLUE);
    SetIntervals(later, {200}, {260}, {60});

    ASSERT_EQ(RenderOnSentinel(), 0);
    // Every column from L + 1 up to the border column R, except where the later set's bar
    // (columns L + 201 to L + 258) covers them.
    EXPECT_EQ(CountColour(RED, L() + 1, B() - 20, L() + 200, B() - 1), 200 * 20);
    EXPECT_EQ(CountColour(RED, L() + 259, B() - 20, R() - 1, B() - 1), (R() - L() - 259) * 20);
    EXPECT_EQ(Pixel(L() + 1, B() - 21), SENTINEL);
    EXPECT_EQ(CountColour(BLUE, L() + 201, B() - 20, L() + 258, B() - 1), 58 * 20);
    EXPECT_TRUE(BorderDrawn());
}

TEST_F(IntervalColumnLimitTest, OneIntervalMoreThanColumnsStopsTheRendererWithoutBorder) {
    PixelScale scale;
    scale.xAxisMax = 10000;
    ApplyScale(scale);
    DataSet* earlier = AddSet(1, BLUE);
    SetIntervals(earlier, {200}, {260}, {60});
    DataSet* bars = AddSet(W() + 1, RED);
    FillWithIntervals(bars, W() + 1, 20);
    DataSet* later = AddSet(1, ORANGE);
    SetIntervals(later, {300}, {360}, {60});

    ASSERT_EQ(RenderOnSentinel(), -1);
    EXPECT_GT(CountColour(BLUE, L(), T(), R(), B()), 0);  // drawn before the refused set
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_EQ(CountColour(ORANGE, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_FALSE(BorderDrawn());
    EXPECT_EQ(Pixel((L() + R()) / 2, T()), SENTINEL);
}

TEST_F(IntervalBarsTest, PeakMarkIsADottedLineOneRowAboveThePeak) {
    ApplyScale({});
    DataSet* set = AddSet(1, RED);
    SetIntervals(set, {100}, {200}, {50});
    GivePeaks(set, {80});

    ASSERT_EQ(RenderOnSentinel(), 0);
    const int32_t markRow = B() - 81;
    EXPECT_EQ(Pixel(181, markRow), RED);
    const int32_t marked = CountColour(RED, 181, markRow, 278, markRow);
    EXPECT_GT(marked, 1);
    EXPECT_LT(marked, 98);  // dotted, not solid
    EXPECT_EQ(CountColour(RED, 0, markRow, 180, markRow), 0);
    EXPECT_EQ(CountColour(RED, 279, markRow, CLIENT_WIDTH - 1, markRow), 0);
    EXPECT_EQ(CountColour(RED, 0, markRow - 1, CLIENT_WIDTH - 1, markRow - 1), 0);
    EXPECT_EQ(CountColour(RED, 0, markRow + 1, CLIENT_WIDTH - 1, B() - 51), 0);
}

TEST_F(IntervalBarsTest, WhiteModeDrawsWhiteBarsWithBlackOutlinesAndBlackPeakMarks) {
    ApplyScale({});
    graph_->whiteMode = true;
    DataSet* set = AddSet(1, RED);
    SetIntervals(set, {100}, {200}, {50});
    GivePeaks(set, {80});

    ASSERT_EQ(RenderOnSentinel(), 0);
    // Rectangle(181, B - 50, 279, B): outline on columns 181 and 278, rows B - 50 and B - 1.
    EXPECT_EQ(Pixel(181, B() - 25), BLACK);
    EXPECT_EQ(Pixel(278, B() - 25), BLACK);
    EXPECT_EQ(Pixel(230, B() - 50), BLACK);
    EXPECT_EQ(Pixel(230, B() - 1), BLACK);
    EXPECT_EQ(Pixel(230, B() - 25), WHITE);
    EXPECT_EQ(Pixel(180, B() - 25), SENTINEL);
    EXPECT_EQ(Pixel(181, B() - 81), BLACK);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_TRUE(BorderDrawn(BLACK));
}

TEST_F(IntervalBarsTest, LogarithmicAxesMapDecadesAndBarsStandOnTheValueOne) {
    // 0.01 decades per pixel on both axes: the interval 10 to 100 spans the columns of the
    // exponents 1 to 2, and the value 100 lies 200 rows above the exponent 0.
    ApplyDecadeScale();
    DataSet* set = AddSet(1, RED);
    SetIntervals(set, {10}, {100}, {100});
    GivePeaks(set, {1000});

    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(TopRowOf(RED, L() + 101), B() - 301);  // the peak mark at exponent 3, one row above
    EXPECT_EQ(Pixel(L() + 150, B() - 200), RED);
    EXPECT_EQ(Pixel(L() + 150, B() - 201), SENTINEL);
    EXPECT_EQ(Pixel(L() + 150, B() - 1), RED);
    EXPECT_EQ(Pixel(L() + 100, B() - 100), SENTINEL);
    EXPECT_EQ(Pixel(L() + 198, B() - 100), RED);
    EXPECT_EQ(Pixel(L() + 199, B() - 100), SENTINEL);
}

}  // namespace
