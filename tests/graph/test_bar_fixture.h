#pragma once

// A chart of 640 x 480 client pixels (the chart tests' own fixture) for the bar and marker
// renderer tests, with helpers that write the scale fields directly and read the back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/bar_renderers.h"
#include "graph/graph_window.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/graph/chart_fixture.h"

namespace bar_test {

inline constexpr COLORREF BACKGROUND = RGB(200, 200, 200);
inline constexpr COLORREF PLOT = RGB(16, 32, 64);
inline constexpr COLORREF AXIS = RGB(0, 160, 0);
inline constexpr COLORREF LABEL_TEXT = RGB(255, 255, 0);
inline constexpr COLORREF SENTINEL = RGB(1, 2, 3);
inline constexpr COLORREF OUTSIDE = 0xFFFFFFFF;  // what the chart fixture reports beyond the buffer
inline constexpr COLORREF RED = RGB(255, 0, 0);
inline constexpr COLORREF BLUE = RGB(0, 0, 255);
inline constexpr COLORREF ORANGE = RGB(255, 128, 0);
inline constexpr COLORREF BLACK = RGB(0, 0, 0);
inline constexpr COLORREF WHITE = RGB(255, 255, 255);

inline constexpr int32_t CLIENT_WIDTH = 640;
inline constexpr int32_t CLIENT_HEIGHT = 480;

// The mapping a test gives the renderers, written straight into the chart's fields.
struct PixelScale {
    double xUnitsPerPixel = 1.0;
    double yUnitsPerPixel = 1.0;
    double xAxisMin = 0.0;
    double xAxisMax = 1000.0;
    double yAxisMin = 0.0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    double reqYMin = 0.0;
};

// The plug-in's style with colours that tell the plot, margins, border and labels apart.
inline GraphStyle TestStyle() {
    GraphStyle style = chart_test::PlugInStyle();
    style.backgroundColour = BACKGROUND;
    style.plotColour = PLOT;
    style.titleTextColour = LABEL_TEXT;
    style.labelTextColour = LABEL_TEXT;
    style.noteTextColour = LABEL_TEXT;
    style.axisColour = AXIS;
    return style;
}

class BarChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart_ = std::make_unique<chart_test::Chart>(CLIENT_WIDTH, CLIENT_HEIGHT, CHART_LINE,
                                                     TestStyle());
        graph_ = chart_->graph;
        ASSERT_NE(graph_->memDC, nullptr);
    }

    // chartType is written before the first set, as an owner does.
    void UseChartType(int32_t type) { graph_->chartType = type; }

    DataSet* AddSet(int32_t count, COLORREF colour) {
        AddDataSet(graph_, "set", count, colour);
        return graph_->dataSets.back();
    }

    static void SetValues(DataSet* set, const std::vector<double>& x,
                          const std::vector<double>& y) {
        for (size_t k = 0; k < y.size(); ++k) {
            if (set->xValues != nullptr && k < x.size()) set->xValues[k] = x[k];
            set->yValues[k] = y[k];
        }
    }

    static void SetIntervals(DataSet* set, const std::vector<double>& starts,
                             const std::vector<double>& ends, const std::vector<double>& y) {
        SetValues(set, starts, y);
        for (size_t k = 0; k < ends.size(); ++k) set->xEndValues[k] = ends[k];
    }

    // Peak-hold values are made by the set's owner with new[]; FreeDataSet releases them.
    static void GivePeaks(DataSet* set, const std::vector<double>& peaks) {
        delete[] set->peakValues;
        set->peakValues = new double[peaks.size()];
        for (size_t k = 0; k < peaks.size(); ++k) set->peakValues[k] = peaks[k];
    }

    // Lays the chart out with SetRange, then writes the mapping the test wants over the scale.
    void ApplyScale(const PixelScale& scale) {
        SetRange(graph_, 0.0, 1.0, 0.0, 1.0);
        graph_->xUnitsPerPixel = scale.xUnitsPerPixel;
        graph_->yUnitsPerPixel = scale.yUnitsPerPixel;
        graph_->xAxisMin = scale.xAxisMin;
        graph_->xAxisMax = scale.xAxisMax;
        graph_->yAxisMin = scale.yAxisMin;
        graph_->xOffset = scale.xOffset;
        graph_->yOffset = scale.yOffset;
        graph_->reqYMin = scale.reqYMin;
    }

    // Both axes logarithmic at 0.01 decades per pixel, exponents 0 to 4 on x; with logarithmic
    // false, the default linear mapping.
    void ApplyDecadeScale(bool logarithmic = true) {
        PixelScale scale;
        if (logarithmic) {
            scale.xUnitsPerPixel = 0.01;
            scale.yUnitsPerPixel = 0.01;
            scale.xAxisMax = 4;
        }
        ApplyScale(scale);
        graph_->logX = logarithmic;
        graph_->logY = logarithmic;
    }

    // Fills the whole back buffer with one colour, so that whatever a renderer draws stands out.
    void FillBackBuffer(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT client = {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
        FillRect(graph_->memDC, &client, brush);
        DeleteObject(brush);
    }

    // Reads the back buffer once; pixels are then looked up in the copy.
    void ReadBackBuffer() {
        frame_.reset();
        frame_ = std::make_unique<chart_test::BackBuffer>(graph_->memDC);
        ASSERT_EQ(frame_->image.width, CLIENT_WIDTH);
        ASSERT_EQ(frame_->image.height, CLIENT_HEIGHT);
    }

    // OUTSIDE beyond the back buffer.
    COLORREF Pixel(int32_t x, int32_t y) const { return frame_->at(x, y); }

    // Pixels of the colour in the rectangle of columns left..right and rows top..bottom (inclusive).
    int32_t CountColour(COLORREF colour, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) const {
        return frame_->count(colour, left, top, right + 1, bottom + 1);
    }

    // The topmost row of the colour in column x within the plot, or -1.
    int32_t TopRowOf(COLORREF colour, int32_t x) const {
        for (int32_t y = T(); y <= B(); ++y) {
            if (Pixel(x, y) == colour) return y;
        }
        return -1;
    }

    int32_t L() const { return graph_->plotRect.left; }
    int32_t T() const { return graph_->plotRect.top; }
    int32_t R() const { return graph_->plotRect.right; }
    int32_t B() const { return graph_->plotRect.bottom; }
    int32_t W() const { return R() - L() + 1; }

    // The renderer of the chart type, called as Redraw calls it (single-threaded test: no lock).
    int Render() {
        switch (graph_->chartType) {
        case CHART_INTERVAL_BARS: return DrawIntervalBars(graph_);
        case CHART_CATEGORY_BARS: return DrawCategoryBars(graph_);
        case CHART_MARKERS: return DrawMarkers(graph_);
        default: return -100;
        }
    }

    // Sentinel-filled back buffer, one renderer call, the back buffer read.
    int RenderOnSentinel() {
        FillBackBuffer(SENTINEL);
        const int result = Render();
        ReadBackBuffer();
        return result;
    }

    // The border of a renderer is in the axis colour along row T (white mode: black).
    bool BorderDrawn(COLORREF colour = AXIS) const {
        return Pixel((L() + R()) / 2, T()) == colour && Pixel(L(), (T() + B()) / 2) == colour;
    }

    std::unique_ptr<chart_test::Chart> chart_;
    GraphWindow* graph_ = nullptr;
    std::unique_ptr<chart_test::BackBuffer> frame_;
};

}  // namespace bar_test
