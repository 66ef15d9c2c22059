// Whole frames of each bar and marker chart type, drawn by Redraw through the chart's own calls
// and written as PNG pictures into bar_pictures/ beside this test program.

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/graph/test_bar_fixture.h"

namespace {

using namespace bar_test;

std::filesystem::path PictureDirectory() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path directory = program.parent_path() / "bar_pictures";
    std::filesystem::create_directories(directory);
    return directory;
}

class BarPicturesTest : public BarChartTest {
protected:
    void Label() {
        SetTitle(graph_);
        SetXUnit(graph_);
        SetXLabel(graph_);
        graph_->gridOn = true;
    }

    // Redraws, checks the frame and writes it as a picture.
    void DrawAndWrite(const std::string& name) {
        ASSERT_EQ(Redraw(graph_), graph_->chartType);
        ReadBackBuffer();
        TAMVERO_IMAGE image = {};
        ASSERT_TRUE(TamveroReadDC(graph_->memDC, &image));
        const std::filesystem::path path = PictureDirectory() / (name + ".png");
        const bool written = TamveroWritePng(&image, path.c_str());
        TamveroFreeImage(&image);
        ASSERT_TRUE(written) << path;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    }

    // The traces reached the plot: pixels of the colour inside it.
    int32_t InPlot(COLORREF colour) const {
        return CountColour(colour, L() + 1, T() + 1, R() - 1, B() - 1);
    }

    static void FillOctaveBands(DataSet* set) {
        const double values[] = {12, 30, 45, 20, -10, 5};
        const double peaks[] = {20, 38, 52, 33, 4, 9};
        for (int32_t k = 0; k < 6; ++k) {
            set->xValues[k] = 25.0 * std::pow(2.0, k);
            set->xEndValues[k] = 50.0 * std::pow(2.0, k);
            set->yValues[k] = values[k];
        }
        GivePeaks(set, std::vector<double>(peaks, peaks + 6));
    }
};

TEST_F(BarPicturesTest, IntervalBars) {
    // Octave bands from 25 Hz, one below zero.
    UseChartType(CHART_INTERVAL_BARS);
    FillOctaveBands(AddSet(6, ORANGE));
    SetRange(graph_, 0, 1600, -20, 60);
    Label();
    for (const bool white : {false, true}) {
        graph_->whiteMode = white;
        DrawAndWrite(white ? "interval_bars_white" : "interval_bars");
        if (white) {
            EXPECT_EQ(InPlot(ORANGE), 0);
        } else {
            EXPECT_GT(InPlot(ORANGE), 1000);
        }
        // Left behind for the tick labels that the frame draws after the bars.
        EXPECT_EQ(GetBkMode(graph_->memDC), TRANSPARENT);
    }
}

TEST_F(BarPicturesTest, CategoryBars) {
    const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const double values[] = {42, 55, 61, 38, 70, 25, 18};
    const double peaks[] = {50, 58, 75, 52, 72, 40, 30};
    UseChartType(CHART_CATEGORY_BARS);
    DataSet* set = AddSet(7, ORANGE);
    ASSERT_EQ(UpdateFirstDataSet(graph_, names, values, 7), 0);
    GivePeaks(set, std::vector<double>(peaks, peaks + 7));
    SetRange(graph_, 0, 1, 0, 80);
    Label();
    for (const bool white : {false, true}) {
        graph_->whiteMode = white;
        DrawAndWrite(white ? "category_bars_white" : "category_bars");
        if (!white) {
            EXPECT_GT(InPlot(ORANGE), 1000);
        }
        EXPECT_EQ(GetBkMode(graph_->memDC), TRANSPARENT);
    }
}

TEST_F(BarPicturesTest, CategoryStems) {
    // 600 values in 480 pixels: one-pixel stems, several to a column, with their peak pixels.
    UseChartType(CHART_CATEGORY_BARS);
    DataSet* set = AddSet(600, RED);
    std::vector<double> peaks(600);
    for (int32_t k = 0; k < 600; ++k) {
        set->yValues[k] = 50 + 40 * std::sin(k / 40.0) * std::exp(-k / 500.0);
        peaks[k] = set->yValues[k] + 8;
    }
    GivePeaks(set, peaks);
    SetRange(graph_, 0, 1, 0, 100);
    Label();
    for (const bool white : {false, true}) {
        graph_->whiteMode = white;
        DrawAndWrite(white ? "category_stems_white" : "category_stems");
        EXPECT_GT(InPlot(RED), 300);  // the peak pixels keep the set's colour in white mode
    }
}

TEST_F(BarPicturesTest, Markers) {
    // One set per style 0 to 6, each a row of points along a slope; 6 draws nothing.
    const COLORREF colours[] = {
        RED, BLUE, ORANGE, RGB(0, 200, 0), RGB(200, 0, 200), RGB(0, 200, 200), RED};
    UseChartType(CHART_MARKERS);
    for (int32_t style = 0; style <= 6; ++style) {
        DataSet* set = AddSet(12, colours[style]);
        set->markerStyle = style;
        for (int32_t k = 0; k < 12; ++k) {
            set->xValues[k] = 4 + 8 * k;
            set->yValues[k] = 10 + 12 * style + 0.8 * k;
        }
    }
    SetRange(graph_, 0, 100, 0, 100);
    Label();
    for (const bool white : {false, true}) {
        graph_->whiteMode = white;
        DrawAndWrite(white ? "markers_white" : "markers");
        if (!white) {
            EXPECT_GT(InPlot(BLUE), 50);
        }
    }
}

}  // namespace
