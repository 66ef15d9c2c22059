// The plug-in's chart as the screen shows it: 675 x 488, the plug-in's colours and fonts, title,
// unit and label, grid on, a 2048-point spectrum of two peaks over noise. The picture is kept as
// the artefact plugin_chart.png in the test's working directory.

#include <gtest/gtest.h>

#include <cmath>

#include "chart_fixture.h"

namespace {

using chart_test::BackBuffer;
using chart_test::Chart;

TEST(PlugInChartPicture, TwoPeaksOverNoise) {
    Chart chart(675, 488);
    GraphWindow* g = chart.graph;
    chart_test::FillPlugInChart(g);
    ASSERT_EQ(g->dataSets[0]->valueCount, 2048);
    ASSERT_EQ(Redraw(g), CHART_LINE);

    BackBuffer pixels(g->memDC);
    const RECT plot = g->plotRect;
    // The envelope is red inside the plot; the peaks reach high rows near their columns.
    EXPECT_GT(pixels.count(255, plot.left, plot.top, plot.right, plot.bottom), 500);
    const int peakColumn = plot.left + static_cast<int>(std::lround(160.0 / g->xUnitsPerPixel));
    const int peakRow = plot.bottom - static_cast<int>(std::lround(28000.0 / g->yUnitsPerPixel));
    EXPECT_GT(pixels.count(255, peakColumn - 3, peakRow - 3, peakColumn + 4, peakRow + 6), 0);
    // The title is drawn in the top margin in the title colour over the background.
    EXPECT_GT(pixels.count(chart.style.titleTextColour, 150, 5, 525, plot.top), 20);

    ASSERT_TRUE(TamveroWriteWindowPng(g->hwnd, "plugin_chart.png"));
}

}  // namespace
