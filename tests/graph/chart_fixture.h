#pragma once

// A chart in a parent window with the plug-in's style, its client area brought to an exact size,
// and helpers to read the back buffer.

#include <gtest/gtest.h>

#include <cstring>

#include "graph/graph_window.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/graph/plugin_style.h"

namespace chart_test {

// Brings the chart window's client area to width x height (its border takes some pixels).
inline void SetClientSize(HWND window, int width, int height) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    if (client.right == width && client.bottom == height) return;
    RECT outer = {0, 0, 0, 0};
    GetWindowRect(window, &outer);
    const int extraX = (outer.right - outer.left) - client.right;
    const int extraY = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(window, nullptr, 0, 0, width + extraX, height + extraY, SWP_NOMOVE | SWP_NOZORDER);
}

struct Chart {
    GraphStyle style = PlugInStyle();
    HWND parent = nullptr;
    GraphWindow* graph = nullptr;

    explicit Chart(int width = 640, int height = 480, int32_t chartType = CHART_LINE,
                   const GraphStyle& chartStyle = PlugInStyle()) {
        style = chartStyle;
        parent = MakeParentWindow(width, height);
        graph = new GraphWindow;
        CreateGraphWindow(graph, parent, width, height, &style, 0.75f);
        if (graph->hwnd != nullptr) SetClientSize(graph->hwnd, width, height);
        graph->chartType = chartType;
        graph->logX = false;
        graph->logY = false;
    }
    ~Chart() {
        DestroyGraphWindow(graph);
        delete graph;
        if (parent != nullptr) DestroyWindow(parent);
    }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;
};

// The back buffer's pixels, read once.
struct BackBuffer {
    TAMVERO_IMAGE image{};
    explicit BackBuffer(HDC dc) { EXPECT_TRUE(TamveroReadDC(dc, &image)); }
    ~BackBuffer() { TamveroFreeImage(&image); }
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    COLORREF at(int x, int y) const {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFFu;
        return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                            static_cast<size_t>(x)];
    }
    // Number of pixels of exactly this colour inside [left, right) x [top, bottom).
    int count(COLORREF colour, int left, int top, int right, int bottom) const {
        int found = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) found += at(x, y) == colour;
        }
        return found;
    }
};

}  // namespace chart_test
