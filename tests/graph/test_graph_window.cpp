// The chart window's message table (refresh by run state, peak timer, sizing loop and its notice,
// clicks), class reuse, a missing parent, back-buffer replacement, the processing thread's
// never-waiting update, and the release of every object after destruction.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "chart_fixture.h"
#include "tests/platform/win32/live_counts.h"

namespace {

using chart_test::BackBuffer;
using chart_test::Chart;

// A COLORREF keeps red in its lowest byte and blue in its third, so 0x0000FF is pure red, not
// blue.
constexpr COLORREF RED = 0x0000FF;

// Fills the peak arrays by hand so that a test knows their exact contents. Both get one entry per
// slot of the set's capacity, so counters must hold at least that many values. The pointers are
// overwritten without a look at what they held, so call it once per set.
void GivePeaks(DataSet* set, const std::vector<int32_t>& counters, double peak) {
    set->peakValues = new double[static_cast<size_t>(set->capacity)];
    set->holdCounts = new int32_t[static_cast<size_t>(set->capacity)];
    for (int32_t i = 0; i < set->capacity; ++i) {
        set->peakValues[i] = peak;
        set->holdCounts[i] = counters[static_cast<size_t>(i)];
    }
}

// A running chart with one red trace of 8 points across the plot.
struct TracedChart {
    Chart chart;
    // Initialised from chart, so it has to be declared after it: members are built in declaration
    // order.
    GraphWindow* g = chart.graph;
    TracedChart() {
        AddDataSet(g, "data", 8, RED);
        // The x values 0, 100 to 700 end exactly on the axis ends, and y = 5 is the middle of 0 to
        // 10, so the trace is one level line from edge to edge of the plot.
        SetRange(g, 0, 700, 0, 10);
        std::vector<double> x, y;
        for (int i = 0; i < 8; ++i) {
            x.push_back(i * 100.0);
            y.push_back(5.0);
        }
        UpdateFirstDataSet(g, x.data(), y.data(), 8);
    }
    // Reads the memory device context rather than the screen, so the count does not depend on the
    // window being visible or uncovered.
    int RedPixels() {
        BackBuffer pixels(g->memDC);
        return pixels.count(RED, 0, 0, 640, 480);
    }
};

TEST(GraphWindowMessages, RefreshDrawsTracesOnlyWhileRunning) {
    TracedChart traced;
    GraphWindow* g = traced.g;
    GivePeaks(g->dataSets[0], std::vector<int32_t>(8, 40), 3.0);
    g->runState = GRAPH_RUNNING;
    EXPECT_EQ(SendMessageA(g->hwnd, WM_GRAPH_REFRESH, 0, 0), 0);
    // The plot is 481 columns wide at this size (80 to 560) and the trace crosses all of it, so
    // 400 leaves some slack while still ruling out a partial line.
    EXPECT_GT(traced.RedPixels(), 400);
    EXPECT_EQ(g->dataSets[0]->peakValues[0], 3.0);
    // Only GRAPH_RUNNING draws traces. Values that name no state, such as 7, must behave like the
    // stopped state: the refresh still answers 0 but leaves the trace out and zeroes the peak
    // values.
    for (int32_t state : {int32_t{GRAPH_STOPPED}, int32_t{0}, int32_t{7}}) {
        g->runState = state;
        // The previous round zeroed the array, so one entry is raised again to give this refresh
        // something to clear.
        g->dataSets[0]->peakValues[0] = 3.0;
        EXPECT_EQ(SendMessageA(g->hwnd, WM_GRAPH_REFRESH, 0, 0), 0);
        EXPECT_EQ(traced.RedPixels(), 0) << state;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(g->dataSets[0]->peakValues[i], 0.0);
    }
}

TEST(GraphWindowMessages, PeakTimerHalvesCountersAndHonoursReset) {
    Chart chart;
    GraphWindow* g = chart.graph;
    AddDataSet(g, "aging", 8, RED);
    AddDataSet(g, "reset", 8, RED);
    GivePeaks(g->dataSets[0], {40, 20, 10, 4, 2, 0, 3, 1}, 7.0);
    GivePeaks(g->dataSets[1], {5, 5, 5, 5, 5, 5, 5, 5}, 7.0);
    // Only the second set asks for a reset, so one timer tick shows both paths side by side.
    g->dataSets[1]->peakReset = true;

    EXPECT_EQ(SendMessageA(g->hwnd, WM_TIMER, 2, 0), 0);  // another timer: nothing
    EXPECT_EQ(g->dataSets[0]->holdCounts[0], 40);
    EXPECT_TRUE(g->dataSets[1]->peakReset);

    EXPECT_EQ(SendMessageA(g->hwnd, WM_TIMER, PEAK_TIMER, 0), 0);
    // Traced for one tick: 40 gives 19.5 and so 20, 20 gives 9.5 and so 10, 10 gives 4.5 and so 4,
    // 4 gives 1.5 and so 2, 2 gives 0.5 and so 0. The counter 0 gives -0.5, which ends at 0 and
    // never goes negative.
    const std::vector<int32_t> halved(g->dataSets[0]->holdCounts, g->dataSets[0]->holdCounts + 8);
    // (h - 1) / 2 with halves to even; 3 gives 1 by that rule.
    EXPECT_EQ(halved, (std::vector<int32_t>{20, 10, 4, 2, 0, 0, 1, 0}));
    // Ageing changes the counter alone; the held peak keeps its value on this tick.
    EXPECT_EQ(g->dataSets[0]->peakValues[0], 7.0);
    // The request is used up by one tick. The counters go to 40 instead of being halved from 5 to
    // 2, and the peaks return to PEAK_RESET_VALUE.
    EXPECT_FALSE(g->dataSets[1]->peakReset);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g->dataSets[1]->holdCounts[i], 40);
        EXPECT_EQ(g->dataSets[1]->peakValues[i], PEAK_RESET_VALUE);
    }
}

TEST(GraphWindowMessages, SizingLoopNoticeTimerAndRescale) {
    // The notice's text colour comes from the plot colour. 255 gives 383, which wraps to 128, and
    // 127 is the edge where the sum is exactly 255 and wraps to 0.
    for (int channel : {25, 255, 127}) {
        SCOPED_TRACE(channel);
        GraphStyle style = chart_test::PlugInStyle();
        style.plotColour = RGB(channel, channel, channel);
        Chart chart(640, 480, CHART_LINE, style);
        GraphWindow* g = chart.graph;
        EXPECT_EQ(SendMessageA(g->hwnd, WM_ENTERSIZEMOVE, 0, 0), 0);
        EXPECT_TRUE(g->sizing);
        // UpdateWindow sends a pending WM_PAINT straight to the window procedure, so the notice is
        // drawn before the device context is inspected.
        UpdateWindow(g->hwnd);
        const int expected = (channel + 128) % 255;  // 153, 128, 0
        EXPECT_EQ(GetTextColor(g->memDC), RGB(expected, expected, expected));
        EXPECT_EQ(GetBkColor(g->memDC), style.plotColour);
        EXPECT_EQ(GetBkMode(g->memDC), OPAQUE);
        // The notice's glyphs (smoothed towards the text colour) stand on the plot's middle row.
        BackBuffer pixels(g->memDC);
        // The strip is 140 by 16 pixels, 2240 in all; more than 100 of them must have lost the
        // plot colour to the text. The strip above it, 140 by 30, must be untouched.
        const int plotPixels = pixels.count(style.plotColour, 250, 240, 390, 256);
        EXPECT_LT(plotPixels, 140 * 16 - 100);
        EXPECT_EQ(pixels.count(style.plotColour, 250, 200, 390, 230), 140 * 30);
        EXPECT_EQ(SendMessageA(g->hwnd, WM_EXITSIZEMOVE, 0, 0), 0);
        EXPECT_FALSE(g->sizing);
    }

    // The end of a sizing loop starts the peak timer only for a set in a peak mode, and rescales
    // the last accepted ranges.
    TracedChart traced;
    GraphWindow* g = traced.g;
    // Taken once the chart exists, so the later checks measure only the peak timer.
    const LONG timers = CurrentLiveCounts().timers;
    SendMessageA(g->hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageA(g->hwnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(g->timerId, 0u);
    g->dataSets[0]->peakMode = PEAK_HOLD;
    GivePeaks(g->dataSets[0], std::vector<int32_t>(8, 40), PEAK_RESET_VALUE);
    SendMessageA(g->hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageA(g->hwnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_NE(g->timerId, 0u);
    EXPECT_EQ(CurrentLiveCounts().timers, timers + 1);
    // The sizing messages carry no range; 700 can only come from the ranges the chart remembered.
    EXPECT_EQ(g->xAxisMax, 700.0);
    EXPECT_GT(traced.RedPixels(), 400);
    // Entering the loop stops the running timer, and the live count proves that the system timer
    // is gone and not just its stored id.
    SendMessageA(g->hwnd, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_EQ(g->timerId, 0u);
    EXPECT_EQ(CurrentLiveCounts().timers, timers);
    // Leaving the loop starts the timer again, so the removal that follows has a running timer to
    // stop.
    SendMessageA(g->hwnd, WM_EXITSIZEMOVE, 0, 0);
    // Removing the last set with peak values stops the timer again.
    RemoveFirstDataSet(g);
    EXPECT_EQ(g->timerId, 0u);
    EXPECT_EQ(CurrentLiveCounts().timers, timers);
}

TEST(GraphWindowMessages, ClicksClassReuseParentsAndBackBuffers) {
    Chart first;
    // The left button messages are answered with 1 by the chart itself, while the right button
    // must get whatever the default procedure answers.
    EXPECT_EQ(SendMessageA(first.graph->hwnd, WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(SendMessageA(first.graph->hwnd, WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(SendMessageA(first.graph->hwnd, WM_LBUTTONDBLCLK, 0, 0), 1);
    EXPECT_EQ(SendMessageA(first.graph->hwnd, WM_RBUTTONDOWN, 0, 0),
              DefWindowProcA(first.graph->hwnd, WM_RBUTTONDOWN, 0, 0));

    Chart second;  // registration fails, the lookup finds the class
    EXPECT_NE(second.graph->hwnd, nullptr);
    EXPECT_NE(second.graph->hwnd, first.graph->hwnd);

    const GraphStyle style = chart_test::PlugInStyle();
    // Without a parent there is no window and no back buffer, but the fonts exist already.
    // DestroyGraphWindow must therefore cope with a half-built chart, and it leaves the structure
    // itself to the caller.
    auto* orphan = new GraphWindow;
    CreateGraphWindow(orphan, nullptr, 200, 100, &style, 0.75f);
    EXPECT_EQ(orphan->hwnd, nullptr);
    EXPECT_EQ(orphan->memDC, nullptr);
    EXPECT_NE(orphan->titleFont, nullptr);
    EXPECT_EQ(Redraw(orphan), -1);
    DestroyGraphWindow(orphan);
    delete orphan;

    // Each WM_SIZE replaces the back buffer. If the old bitmap were kept, ten messages would raise
    // the count by ten.
    const LONG bitmaps = CurrentLiveCounts().bitmaps;
    for (int i = 0; i < 10; ++i) SendMessageA(first.graph->hwnd, WM_SIZE, 0, 0);
    EXPECT_EQ(CurrentLiveCounts().bitmaps, bitmaps);
}

TEST(GraphWindowThreads, ProcessingThreadUpdatesWithoutWaiting) {
    TracedChart traced;
    GraphWindow* g = traced.g;
    std::atomic<int> accepted{0}, done{0};
    // The counters are captured by reference, so the thread must be joined before they go out of
    // scope.
    std::thread processing([g, &accepted, &done] {
        std::vector<double> x(8), y(8);
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 8; ++i) {
                x[static_cast<size_t>(i)] = i * 100.0;
                y[static_cast<size_t>(i)] = round % 10;
            }
            const int result = TryUpdateFirstDataSet(g, x.data(), y.data(), 8);
            if (result == 0) {
                ++accepted;
                // Posted, not sent: SendMessage would make this thread wait until the window's
                // thread had handled the refresh.
                PostMessageA(g->hwnd, WM_GRAPH_REFRESH, 0, 0);
            } else {
                EXPECT_EQ(result, GRAPH_BUSY);  // busy is the only other answer; the values wait
            }
            std::this_thread::yield();
        }
        done = 1;
    });
    while (done == 0) TamveroPumpMessagesFor(5);
    processing.join();
    TamveroPumpMessages();
    // How many updates meet a frame depends on scheduling, so only one success is required.
    EXPECT_GT(accepted.load(), 0);
    // Without a frame in progress the update is taken at once, and its refresh draws it.
    const std::vector<double> x = {0, 100, 200, 300, 400, 500, 600, 700}, y(8, 5.0);
    ASSERT_EQ(TryUpdateFirstDataSet(g, x.data(), y.data(), 8), 0);
    PostMessageA(g->hwnd, WM_GRAPH_REFRESH, 0, 0);
    TamveroPumpMessages();
    EXPECT_GT(traced.RedPixels(), 0);
}

TEST(GraphWindowLifetime, NothingLeftAfterAThousandRedrawsAndDestruction) {
    // Counted before the chart exists and compared after the inner scope has destroyed it, so
    // creation, drawing and destruction must balance. A thousand frames turn a single object lost
    // per frame into a large difference.
    const TAMVERO_LIVE_COUNTS before = CurrentLiveCounts();
    {
        TracedChart traced;
        GraphWindow* g = traced.g;
        SetTitle(g);
        SetXUnit(g);
        SetXLabel(g);
        g->gridOn = true;
        for (int i = 0; i < 1000; ++i) Redraw(g);
        RemoveFirstDataSet(g);
    }
    ExpectNoObjectLeftSince(before);
}

}  // namespace
