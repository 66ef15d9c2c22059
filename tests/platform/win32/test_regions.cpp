// Polygon regions: the fill rule (left and top edges in, right and bottom edges out), winding and
// alternate modes, bounding boxes of the chart's plot and margin trapezoids.
#include "tests/platform/win32/drawing_fixture.h"

namespace {

struct RegionCase {
    const char* name;
    POINT corners[4];
    RECT box;
    int kind;
};

// Client 640 x 480, plot (80, 65) to (560, 415) inclusive, margins 80 and 65: the five regions.
// A pixel (x, y) belongs to a region when the point (x, y) does, so a slanted side ending in a
// client corner leaves that corner's first row or column empty.
TEST(Regions, PlotAndMarginBoxesOfTheChartLayout) {
    const RegionCase cases[] = {
        {"plot", {{80, 65}, {561, 65}, {561, 416}, {80, 416}}, {80, 65, 561, 416}, SIMPLEREGION},
        {"left", {{0, 480}, {80, 416}, {80, 65}, {0, 0}}, {0, 1, 80, 480}, COMPLEXREGION},
        {"bottom",
         {{0, 480}, {80, 416}, {561, 416}, {640, 480}},
         {2, 416, 639, 480},
         COMPLEXREGION},
        {"top", {{0, 0}, {640, 0}, {561, 65}, {80, 65}}, {0, 0, 640, 65}, COMPLEXREGION},
        {"right", {{640, 0}, {640, 480}, {561, 416}, {561, 65}}, {561, 1, 640, 480}, COMPLEXREGION},
    };
    BackBuffer buffer(640, 480);
    for (const RegionCase& c : cases) {
        HRGN region = CreatePolygonRgn(c.corners, 4, WINDING);
        ASSERT_NE(region, nullptr) << c.name;
        RECT box{};
        EXPECT_EQ(GetRgnBox(region, &box), c.kind) << c.name;
        EXPECT_TRUE(sameRect(box, c.box)) << c.name << " " << describe(box);
        // The box is exactly what FillRgn paints.
        buffer.clear(kWhite);
        FillRgn(buffer.dc(), region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_TRUE(sameRect(buffer.inkBox(kWhite), c.box))
            << c.name << " " << describe(buffer.inkBox(kWhite));
        DeleteObject(region);
    }
}

TEST(Regions, MarginsAndPlotTileTheClientWithoutOverlap) {
    const POINT corners[5][4] = {{{80, 65}, {561, 65}, {561, 416}, {80, 416}},
                                 {{0, 480}, {80, 416}, {80, 65}, {0, 0}},
                                 {{0, 480}, {80, 416}, {561, 416}, {640, 480}},
                                 {{0, 0}, {640, 0}, {561, 65}, {80, 65}},
                                 {{640, 0}, {640, 480}, {561, 416}, {561, 65}}};
    std::vector<HRGN> regions;
    for (const auto& polygon : corners) {
        regions.push_back(CreatePolygonRgn(polygon, 4, WINDING));
    }
    int uncovered = 0;
    int overlapping = 0;
    for (int y = 0; y < 480; y += 3) {
        for (int x = 0; x < 640; x += 3) {
            int owners = 0;
            for (HRGN r : regions) {
                owners += PtInRegion(r, x, y) ? 1 : 0;
            }
            uncovered += owners == 0 ? 1 : 0;
            overlapping += owners > 1 ? 1 : 0;
        }
    }
    // Only the corner rows and columns that a slanted side reaches exactly stay uncovered.
    EXPECT_LE(uncovered, 4);
    EXPECT_EQ(overlapping, 0);
    for (HRGN r : regions) {
        DeleteObject(r);
    }
}

TEST(Regions, WindingFillsTheCentreOfAStarAlternateDoesNot) {
    const POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    HRGN winding = CreatePolygonRgn(star, 5, WINDING);
    HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
    EXPECT_TRUE(PtInRegion(winding, 50, 50));
    EXPECT_FALSE(PtInRegion(alternate, 50, 50));
    EXPECT_TRUE(PtInRegion(winding, 50, 10));
    EXPECT_TRUE(PtInRegion(alternate, 50, 10));
    EXPECT_FALSE(PtInRegion(winding, 5, 80));
    EXPECT_EQ(CreatePolygonRgn(star, 5, 7), nullptr);
    DeleteObject(winding);
    DeleteObject(alternate);
}

TEST(Regions, EmptyPolygonHasNullBox) {
    const POINT line[] = {{5, 5}, {20, 5}, {30, 5}};
    HRGN region = CreatePolygonRgn(line, 3, WINDING);
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    EXPECT_TRUE(sameRect(box, RECT{0, 0, 0, 0}));
    DeleteObject(region);
}

}  // namespace
