// Category bars read back from the chart's back buffer: slots with and without gaps, stems, the
// base row from reqYMin, peak marks, white mode and the names under the bars.

#include <algorithm>
#include <cmath>

#include "tests/graph/test_bar_fixture.h"

namespace {

using namespace bar_test;

// A 640 x 480 client gives R - L = 480. y: 0.1 units per pixel, so the value 5 is 50 rows high.
class CategoryBarsTest : public BarChartTest {
protected:
    void SetUp() override {
        BarChartTest::SetUp();
        UseChartType(CHART_CATEGORY_BARS);
    }

    DataSet* AddBars(int32_t count, double value, COLORREF colour = RED) {
        DataSet* set = AddSet(count, colour);
        for (int32_t k = 0; k < count; ++k) set->yValues[k] = value;
        return set;
    }

    void Scale(double reqYMin = 0.0) {
        PixelScale scale;
        scale.yUnitsPerPixel = 0.1;
        scale.reqYMin = reqYMin;
        ApplyScale(scale);
        ASSERT_EQ(R() - L(), 480);
    }
};

struct SlotCase {
    int32_t count;
    int32_t slotWidth;  // (R - L) / count, whole in these cases
    int32_t gap;
};

void PrintTo(const SlotCase& slot, std::ostream* out) { *out << slot.count << " values"; }

class CategorySlotTest : public CategoryBarsTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(CategorySlotTest, EachBarFillsItsSlotNarrowedByTheGap) {
    const SlotCase slot = GetParam();
    DataSet* set = AddBars(slot.count, 5.0);
    Scale();
    set->visible = 0;  // not consulted by the bar renderers

    ASSERT_EQ(RenderOnSentinel(), 0);
    const int32_t row = B() - 25;
    for (int32_t k = 0; k < slot.count; ++k) {
        // The fill leaves out the right edge; the border columns L and R are drawn over it.
        const int32_t left = std::max(L() + k * slot.slotWidth + slot.gap, L() + 1);
        const int32_t right = std::min(L() + (k + 1) * slot.slotWidth - slot.gap, R());
        ASSERT_EQ(CountColour(RED, left, row, right - 1, row), right - left) << "bar " << k;
        if (slot.gap > 0) {
            if (k > 0) {
                ASSERT_EQ(Pixel(left - 1, row), SENTINEL) << "gap before bar " << k;
            }
            ASSERT_EQ(Pixel(right, row), SENTINEL) << "gap after bar " << k;
        }
    }
    EXPECT_EQ(TopRowOf(RED, L() + slot.gap + 1), B() - 50);
    EXPECT_EQ(Pixel(L() + slot.gap + 1, B() - 1), RED);  // the base is row B, left out by the fill
    EXPECT_TRUE(BorderDrawn());
}

INSTANTIATE_TEST_SUITE_P(Slots, CategorySlotTest,
                         ::testing::Values(SlotCase{4, 120, 1}, SlotCase{96, 5, 1},
                                           SlotCase{120, 4, 0}));

TEST_F(CategoryBarsTest, FourBarsHaveTheEdgesOfTheirSlots) {
    AddBars(4, 5.0);
    Scale();
    ASSERT_EQ(RenderOnSentinel(), 0);
    const int32_t row = B() - 25;
    EXPECT_EQ(Pixel(L(), row), AXIS);  // the border column
    EXPECT_EQ(Pixel(L() + 1, row), RED);
    EXPECT_EQ(Pixel(L() + 118, row), RED);
    EXPECT_EQ(Pixel(L() + 119, row), SENTINEL);
    EXPECT_EQ(Pixel(L() + 120, row), SENTINEL);
    EXPECT_EQ(Pixel(L() + 121, row), RED);
    EXPECT_EQ(Pixel(L() + 238, row), RED);
    EXPECT_EQ(Pixel(L() + 239, row), SENTINEL);
}

TEST_F(CategoryBarsTest, OnePixelSlotsDrawAStemPerColumn) {
    DataSet* set = AddBars(480, 5.0);
    GivePeaks(set, std::vector<double>(480, 7.0));
    Scale();

    ASSERT_EQ(RenderOnSentinel(), 0);
    for (int32_t x = L() + 1; x < R(); ++x) {
        ASSERT_EQ(TopRowOf(RED, x), B() - 71) << "column " << x;  // the peak pixel, one row above
        ASSERT_EQ(CountColour(RED, x, B() - 49, x, B() - 1), 49) << "column " << x;
        ASSERT_EQ(Pixel(x, B() - 50), SENTINEL) << "column " << x;  // the stem ends before its end
        ASSERT_EQ(CountColour(RED, x, B() - 70, x, B() - 51), 0) << "column " << x;
    }
}

TEST_F(CategoryBarsTest, NarrowerSlotsShareColumnsAndTheTallestStemShows) {
    // w = 0.48: stem k stands in column L + RoundHalfUp(0.48 k); its height is 10 to 50 rows.
    DataSet* set = AddSet(1000, RED);
    for (int32_t k = 0; k < 1000; ++k) set->yValues[k] = 1 + k % 5;
    Scale();

    ASSERT_EQ(RenderOnSentinel(), 0);
    std::vector<int32_t> tallest(481, 0);
    for (int32_t k = 0; k < 1000; ++k) {
        const int32_t column = static_cast<int32_t>(std::floor(k * 0.48 + 0.5));
        tallest[column] = std::max(tallest[column], 10 * (1 + k % 5));
    }
    for (int32_t c = 1; c < 480; ++c) {
        ASSERT_EQ(TopRowOf(RED, L() + c), B() - tallest[c] + 1) << "column " << c;
    }
}

TEST_F(CategoryBarsTest, BarsStandOnTheRowOfTheRequestedMinimum) {
    // reqYMin 3 with yAxisMin 0: the base is ValueToPixelY(3) = B - 30.
    AddBars(4, 5.0);
    Scale(3.0);
    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(TopRowOf(RED, L() + 60), B() - 50);
    EXPECT_EQ(Pixel(L() + 60, B() - 31), RED);
    EXPECT_EQ(Pixel(L() + 60, B() - 30), SENTINEL);
    EXPECT_EQ(CountColour(RED, L(), B() - 30, R(), B()), 0);
}

TEST_F(CategoryBarsTest, BarsRoundHalfUpAndTheirPeakMarksHalfAwayFromZero) {
    // One unit per pixel: v = -50.5 gives row B - 50 for the bar; the peak -60.5 gives B - 61.
    DataSet* set = AddBars(4, 50.5);
    GivePeaks(set, {60.5, 60.5, 60.5, 60.5});
    PixelScale scale;
    ApplyScale(scale);
    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(TopRowOf(RED, L() + 1), B() - 62);  // the mark, one row above the peak's row
    EXPECT_EQ(Pixel(L() + 1, B() - 50), RED);
    EXPECT_EQ(CountColour(RED, L() + 1, B() - 61, L() + 118, B() - 51), 0);
}

TEST_F(CategoryBarsTest, PeakMarksAreDottedLinesAcrossTheBar) {
    DataSet* set = AddBars(4, 5.0);
    GivePeaks(set, {7.0, 6.0, 7.0, 7.0});
    Scale();
    ASSERT_EQ(RenderOnSentinel(), 0);
    // Bar 0: from L + 1 to L + 119 on row B - 71; bar 1 on row B - 61.
    EXPECT_EQ(Pixel(L() + 1, B() - 71), RED);
    const int32_t marked = CountColour(RED, L() + 1, B() - 71, L() + 118, B() - 71);
    EXPECT_GT(marked, 1);
    EXPECT_LT(marked, 118);
    EXPECT_EQ(Pixel(L() + 119, B() - 71), SENTINEL);
    EXPECT_EQ(Pixel(L() + 121, B() - 61), RED);
    EXPECT_EQ(CountColour(RED, L() + 121, B() - 71, L() + 238, B() - 71), 0);
}

TEST_F(CategoryBarsTest, WhiteModeBarsAreOutlinedInBlack) {
    DataSet* set = AddBars(4, 5.0);
    GivePeaks(set, {7.0, 7.0, 7.0, 7.0});
    Scale();
    graph_->whiteMode = true;
    ASSERT_EQ(RenderOnSentinel(), 0);
    // Rectangle(L + 1, B - 50, L + 119, B).
    EXPECT_EQ(Pixel(L() + 1, B() - 25), BLACK);
    EXPECT_EQ(Pixel(L() + 118, B() - 25), BLACK);
    EXPECT_EQ(Pixel(L() + 60, B() - 50), BLACK);
    EXPECT_EQ(Pixel(L() + 60, B() - 1), BLACK);
    EXPECT_EQ(Pixel(L() + 60, B() - 25), WHITE);
    EXPECT_EQ(Pixel(L() + 1, B() - 71), BLACK);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_TRUE(BorderDrawn(BLACK));
}

TEST_F(CategoryBarsTest, WhiteModeStemsAreBlackWithPeakPixelsInTheSetColour) {
    DataSet* set = AddBars(480, 5.0);
    GivePeaks(set, std::vector<double>(480, 7.0));
    Scale();
    graph_->whiteMode = true;
    ASSERT_EQ(RenderOnSentinel(), 0);
    for (int32_t x = L() + 1; x < R(); ++x) {
        ASSERT_EQ(Pixel(x, B() - 71), RED) << "column " << x;
        ASSERT_EQ(CountColour(BLACK, x, B() - 49, x, B() - 1), 49) << "column " << x;
    }
}

TEST_F(CategoryBarsTest, NamesAreCentredUnderTheBarsInAFullFrame) {
    const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
    const double values[] = {2, 4, 6, 8};
    AddSet(4, RED);
    ASSERT_EQ(UpdateFirstDataSet(graph_, names, values, 4), 0);
    SetRange(graph_, 0, 1, 0, 10);
    ASSERT_EQ(Redraw(graph_), CHART_CATEGORY_BARS);
    ReadBackBuffer();
    ASSERT_EQ(R() - L(), 480);

    // The names stand in the bottom margin: the ink of each in its own slot, centred on it.
    const int32_t top = B() + 2;
    const int32_t bottom = std::min(B() + 45, CLIENT_HEIGHT - 1);
    for (int32_t i = 0; i < 4; ++i) {
        int32_t first = -1, last = -1;
        for (int32_t x = L() + 120 * i + 2; x < L() + 120 * (i + 1) - 2; ++x) {
            for (int32_t y = top; y <= bottom; ++y) {
                if (Pixel(x, y) != BACKGROUND) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0) << names[i];
        EXPECT_NEAR((first + last) / 2.0, L() + 60 + 120 * i, 3.0) << names[i];
        EXPECT_GT(last - first, 10) << names[i];
    }
    // The bars of the same frame.
    EXPECT_GT(CountColour(RED, L() + 1, T(), L() + 118, B()), 0);
}

}  // namespace
