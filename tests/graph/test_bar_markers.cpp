// Markers read back from the chart's back buffer: the pixels of every marker style, rounding,
// the x range, white mode and sets without values.

#include <set>
#include <string>
#include <utility>

#include "tests/graph/test_bar_fixture.h"

namespace {

using namespace bar_test;

using Offsets = std::set<std::pair<int32_t, int32_t>>;

class MarkersTest : public BarChartTest {
protected:
    void SetUp() override {
        BarChartTest::SetUp();
        UseChartType(CHART_MARKERS);
    }

    // One marker of the style at x 100, y 50: the point (L + 100, B - 50) with one unit per pixel.
    DataSet* AddMarker(int32_t style, COLORREF colour = RED) {
        DataSet* set = AddSet(1, colour);
        SetValues(set, {100}, {50});
        set->markerStyle = style;
        return set;
    }

    // Offsets from (L + 100, B - 50) of the pixels of the colour in the 15 x 15 square around it,
    // and how many pixels of the colour the whole back buffer holds.
    Offsets OffsetsOf(COLORREF colour, int32_t* total) const {
        Offsets offsets;
        const int32_t x = L() + 100, y = B() - 50;
        for (int32_t dy = -7; dy <= 7; ++dy) {
            for (int32_t dx = -7; dx <= 7; ++dx) {
                if (Pixel(x + dx, y + dy) == colour) offsets.insert({dx, dy});
            }
        }
        *total = CountColour(colour, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1);
        return offsets;
    }
};

Offsets Dot() { return Offsets{std::pair<int32_t, int32_t>{-1, -1}}; }

Offsets Plus() {
    Offsets plus;
    for (int32_t d = -3; d <= 3; ++d) {
        plus.insert({d, 0});
        plus.insert({0, d});
    }
    return plus;
}

Offsets Cross() {
    Offsets cross;
    for (int32_t d = -2; d <= 2; ++d) {
        cross.insert({d, d});
        cross.insert({d, -d});
    }
    return cross;
}

Offsets Square() {
    Offsets square;
    for (int32_t dy = -3; dy <= 2; ++dy) {
        for (int32_t dx = -3; dx <= 2; ++dx) square.insert({dx, dy});
    }
    return square;
}

struct StyleCase {
    const char* name;
    int32_t style;
    Offsets pixels;
};

// Test names instead of the bytes of the case in failure messages.
void PrintTo(const StyleCase& testCase, std::ostream* out) { *out << testCase.name; }

class MarkerStyleTest : public MarkersTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MarkerStyleTest, DrawsExactlyTheStylesPixels) {
    PixelScale scale;
    ApplyScale(scale);
    DataSet* set = AddMarker(GetParam().style);
    set->visible = 0;  // not consulted by the marker renderer

    ASSERT_EQ(RenderOnSentinel(), 0);
    int32_t total = 0;
    EXPECT_EQ(OffsetsOf(RED, &total), GetParam().pixels);
    EXPECT_EQ(total, static_cast<int32_t>(GetParam().pixels.size()));
    EXPECT_TRUE(BorderDrawn());
}

INSTANTIATE_TEST_SUITE_P(Styles, MarkerStyleTest,
                         ::testing::Values(StyleCase{"Dot", MARKER_DOT, Dot()},
                                           StyleCase{"Cross", MARKER_CROSS, Cross()},
                                           StyleCase{"Plus", MARKER_PLUS, Plus()},
                                           StyleCase{"Square", MARKER_SQUARE, Square()},
                                           StyleCase{"FiveIsAPlus", MARKER_PLUS_ALIAS, Plus()},
                                           StyleCase{"SixDrawsNothing", 6, {}},
                                           StyleCase{"MinusOneDrawsNothing", -1, {}}),
                         [](const ::testing::TestParamInfo<StyleCase>& style) {
                             return std::string(style.param.name);
                         });

TEST_F(MarkersTest, CircleLiesInsideItsBoundingRectangleWithoutItsCorners) {
    ApplyScale({});
    AddMarker(MARKER_CIRCLE);
    ASSERT_EQ(RenderOnSentinel(), 0);
    int32_t total = 0;
    const Offsets circle = OffsetsOf(RED, &total);
    const Offsets box = Square();
    for (const auto& pixel : circle) {
        EXPECT_EQ(box.count(pixel), 1u) << pixel.first << "," << pixel.second;
    }
    for (const auto& corner : Offsets{{-3, -3}, {2, -3}, {-3, 2}, {2, 2}}) {
        EXPECT_EQ(circle.count(corner), 0u) << corner.first << "," << corner.second;
    }
    for (const auto& inside : Offsets{{-1, -1}, {0, 0}, {-1, 0}, {0, -1}}) {
        EXPECT_EQ(circle.count(inside), 1u) << inside.first << "," << inside.second;
    }
    EXPECT_EQ(total, static_cast<int32_t>(circle.size()));
}

TEST_F(MarkersTest, PointsRoundHalfUp) {
    // x 100.5 and y 50.5: u = 100.5 -> 101, v = -50.5 -> -50 (half away from zero would give -51).
    ApplyScale({});
    DataSet* set = AddMarker(MARKER_DOT);
    SetValues(set, {100.5}, {50.5});
    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(Pixel(L() + 100, B() - 51), RED);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 1);
}

TEST_F(MarkersTest, OnlyPointsInsideTheXRangeAreDrawn) {
    PixelScale scale;
    scale.xAxisMin = 50;
    scale.xAxisMax = 300;
    scale.xOffset = -50;
    ApplyScale(scale);
    DataSet* set = AddSet(4, RED);
    SetValues(set, {10, 50, 300, 310}, {20, 20, 20, 20});
    set->markerStyle = MARKER_SQUARE;
    ASSERT_EQ(RenderOnSentinel(), 0);
    // 50 and 300 are inside, at the columns L and L + 250; 10 and 310 are left out.
    EXPECT_EQ(Pixel(L() + 2, B() - 20), RED);
    EXPECT_EQ(Pixel(L() + 250, B() - 20), RED);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1),
              2 * 36 - 6);  // L drawn over
}

TEST_F(MarkersTest, WhiteModeDrawsBlackMarkersWithWhiteInsides) {
    ApplyScale({});
    graph_->whiteMode = true;
    AddMarker(MARKER_SQUARE);
    DataSet* plus = AddSet(1, BLUE);
    SetValues(plus, {200}, {50});
    plus->markerStyle = MARKER_PLUS;
    ASSERT_EQ(RenderOnSentinel(), 0);

    const int32_t x = L() + 100, y = B() - 50;
    EXPECT_EQ(Pixel(x - 3, y - 3), BLACK);
    EXPECT_EQ(Pixel(x + 2, y + 2), BLACK);
    EXPECT_EQ(Pixel(x - 1, y - 1), WHITE);
    EXPECT_EQ(Pixel(x + 1, y + 1), WHITE);
    EXPECT_EQ(CountColour(BLACK, L() + 197, y, L() + 203, y), 7);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_EQ(CountColour(BLUE, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_TRUE(BorderDrawn(BLACK));
}

TEST_F(MarkersTest, ASetWithoutValuesDrawsNothingAndTheNextSetIsDrawn) {
    ApplyScale({});
    AddSet(0, BLUE);
    AddMarker(MARKER_PLUS);
    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 13);
    EXPECT_EQ(CountColour(BLUE, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 0);
    EXPECT_TRUE(BorderDrawn());
}

TEST_F(MarkersTest, LogarithmicAxesPlaceDecades) {
    // 0.01 decades per pixel on both axes: (1000, 10) lies at (L + 300, B - 100).
    ApplyDecadeScale();
    DataSet* set = AddMarker(MARKER_PLUS);
    SetValues(set, {1000}, {10});
    ASSERT_EQ(RenderOnSentinel(), 0);
    EXPECT_EQ(Pixel(L() + 300, B() - 100), RED);
    EXPECT_EQ(Pixel(L() + 297, B() - 100), RED);
    EXPECT_EQ(CountColour(RED, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1), 13);
}

}  // namespace
