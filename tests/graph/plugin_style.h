#pragma once

// The plug-in's chart style and a parent window to hold a chart, shared by the chart tests and
// the chart benchmark.

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graph/graph_window.h"

namespace chart_test {

inline GraphStyle PlugInStyle() {
    GraphStyle style;
    std::memset(&style, 0, sizeof style);
    style.backgroundColour = 0x191919;
    style.plotColour = 0x191919;
    style.titleTextColour = 0xAFAFAF;
    style.labelTextColour = 0xAFAFAF;
    style.noteTextColour = 0xAFAFAF;
    style.axisColour = 0xAFAFAF;
    style.axisPenWidth = 1;
    style.gridColour = 0x4B4B4B;
    style.titleFontSize = 14;
    style.labelFontSize = 9;
    style.axisTitleFontSize = 10;
    style.noteFontSize = 8;
    for (char* face :
         {style.titleFontFace, style.labelFontFace, style.axisTitleFontFace, style.noteFontFace}) {
        std::strncpy(face, "Times New Roman", 255);
    }
    return style;
}

inline HWND MakeParentWindow(int width, int height) {
    static bool registered = [] {
        WNDCLASSEXA parentClass;
        std::memset(&parentClass, 0, sizeof parentClass);
        parentClass.cbSize = sizeof parentClass;
        parentClass.lpfnWndProc = DefWindowProcA;
        parentClass.hInstance = GetModuleHandleA(nullptr);
        parentClass.lpszClassName = "ChartTestParent";
        return RegisterClassExA(&parentClass) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "ChartTestParent", "chart test", WS_OVERLAPPEDWINDOW, 0, 0,
                           width + 40, height + 60, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// Upper end of the plug-in's first subband at 44.1 kHz with 32 subbands.
inline constexpr double FIRST_SUBBAND_TOP = 689.0625;

// A 2048-point spectrum over the first subband: peaks of 28000 at 160 Hz and 17000 at 455 Hz over
// uniform noise below 900, on the 16-bit full scale of the plug-in's y axis.
inline void TwoPeaksOverNoise(std::vector<double>& x, std::vector<double>& y) {
    constexpr int points = 2048;
    x.assign(points, 0.0);
    y.assign(points, 0.0);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(0.0, 900.0);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = FIRST_SUBBAND_TOP * static_cast<double>(i) / points;
        const double a = (x[i] - 160.0) / 5.0, b = (x[i] - 455.0) / 8.0;
        y[i] = 28000.0 * std::exp(-a * a) + 17000.0 * std::exp(-b * b) + noise(random);
    }
}

// The plug-in's chart contents: title, unit, label, grid on, running, the spectrum above as its
// data set "data" in red, and the ranges of the first subband and the 16-bit full scale.
inline void FillPlugInChart(GraphWindow* graph) {
    SetTitle(graph);
    SetXUnit(graph);
    SetXLabel(graph);
    graph->gridOn = true;
    graph->runState = GRAPH_RUNNING;
    std::vector<double> x, y;
    TwoPeaksOverNoise(x, y);
    AddDataSet(graph, "data", static_cast<int32_t>(x.size()), 255);
    SetRange(graph, 0.0, FIRST_SUBBAND_TOP, 0.0, 32768.0);
    UpdateFirstDataSet(graph, x.data(), y.data(), static_cast<int32_t>(x.size()));
}

}  // namespace chart_test
