// The results of the three renderers on every path, and what each path leaves behind: the
// drawing layer's live pens, brushes and regions, objects deleted while selected, heap blocks of
// the temporaries, the border and the background mode of the back buffer.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/graph/test_bar_fixture.h"

namespace {

// Heap blocks not yet released, counted by the replaced global allocation functions below.
std::atomic<long> liveHeapBlocks{0};

}  // namespace

// The replacements pair malloc with free; the compiler cannot see that new and delete match here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // malloc may answer a request for 0 bytes with null, which the next line would take for
    // exhaustion. Asking for at least 1 byte keeps null as the sign of failure and gives a
    // zero-size new the non-null pointer that the language requires.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // Counted after the null check, so an allocation that throws leaves the count as it was.
    // Relaxed order is enough because the count publishes no other data.
    liveHeapBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void operator delete(void* block) noexcept {
    // Deleting null is legal and releases nothing. Without this return it would still lower the
    // count, and a leaked block elsewhere could be hidden by it.
    if (block == nullptr) return;
    liveHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
// The sized and array forms all end in the one pair above, so a block is counted once on the way
// in and once on the way out, whichever form the caller uses.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
#pragma GCC diagnostic pop

namespace {

using namespace bar_test;

// The paths through the renderers. The first word of a name selects the chart type in Prepare; the
// rest selects, inside the matching Prepare function, the count or the single value that is
// changed.
enum class Scenario {
    IntervalsDrawn,
    IntervalsMoreThanColumns,
    IntervalsLogZeroValue,
    IntervalsLogNegativeValue,
    IntervalsLogZeroPeak,
    IntervalsLogResetPeak,
    IntervalsLogNegativeStart,
    CategoryBarsDrawn,
    CategoryStemsDrawn,
    CategoryEmptySetPassedOver,
    CategoryLogNegativeValue,
    CategoryLogZeroPeak,
    CategoryLogResetPeak,
    MarkersDrawn,
    MarkersLogZeroValue,
    MarkersLogNegativeX,
};

// One run of a scenario. The results expected here are 0 for a finished drawing, -1 for more
// intervals than the plot has columns and -2 for a value that has no logarithm.
struct ReleaseCase {
    const char* name;
    Scenario scenario;
    bool whiteMode;
    int expected;  // the renderer's result; the border is drawn exactly when it is 0
};

// Test names instead of the bytes of the case in failure messages.
void PrintTo(const ReleaseCase& testCase, std::ostream* out) { *out << testCase.name; }

// The first set is BLUE and valid, the tested one RED. A refusal of the second set therefore
// happens after the first has used its pens, brushes and temporaries, which is where a forgotten
// release would show.
class RendererReleaseTest : public BarChartTest, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    // Every scenario has a first set that draws and then the set whose path is tested.
    void Prepare(Scenario scenario) {
        // There is no default label, so a compiler that warns about unhandled enumerators can
        // point at a scenario added without a preparation.
        switch (scenario) {
        case Scenario::IntervalsDrawn:
        case Scenario::IntervalsMoreThanColumns:
        case Scenario::IntervalsLogZeroValue:
        case Scenario::IntervalsLogNegativeValue:
        case Scenario::IntervalsLogZeroPeak:
        case Scenario::IntervalsLogResetPeak:
        case Scenario::IntervalsLogNegativeStart: PrepareIntervals(scenario); return;
        case Scenario::CategoryBarsDrawn:
        case Scenario::CategoryStemsDrawn:
        case Scenario::CategoryEmptySetPassedOver:
        case Scenario::CategoryLogNegativeValue:
        case Scenario::CategoryLogZeroPeak:
        case Scenario::CategoryLogResetPeak: PrepareCategories(scenario); return;
        case Scenario::MarkersDrawn:
        case Scenario::MarkersLogZeroValue:
        case Scenario::MarkersLogNegativeX: PrepareMarkers(scenario); return;
        }
    }

    void PrepareIntervals(Scenario scenario) {
        UseChartType(CHART_INTERVAL_BARS);
        PixelScale scale;
        scale.xAxisMax = 100000;
        // Zero, negative and reset values are refused for want of a logarithm, so those scenarios
        // need the logarithmic y axis. The two left out run on linear axes.
        const bool logarithmic =
            scenario != Scenario::IntervalsDrawn && scenario != Scenario::IntervalsMoreThanColumns;
        if (logarithmic) scale.yUnitsPerPixel = 0.01;
        // The x axis is logarithmic for the negative start alone. In the other refusals x stays
        // linear, so the -2 comes from the value or the peak under test.
        graph_->logX = scenario == Scenario::IntervalsLogNegativeStart;
        if (graph_->logX) scale.xUnitsPerPixel = 0.01;  // decades per pixel
        ApplyScale(scale);
        graph_->logY = logarithmic;
        DataSet* good = AddSet(2, BLUE);
        SetIntervals(good, {100, 300}, {200, 400}, {50, 60});
        GivePeaks(good, {70, 80});

        // One interval more than the plot has pixel columns is the smallest count that must give
        // -1.
        const int32_t count = scenario == Scenario::IntervalsMoreThanColumns ? W() + 1 : 3;
        DataSet* tested = AddSet(count, RED);
        // Bars 5 units wide with gaps of 5: k = 2 covers 30 to 35. Even with one bar per column
        // and one more, the starts stay far below the x maximum of 100000, so the count is the
        // reason for the refusal and not the range.
        for (int32_t k = 0; k < count; ++k) {
            tested->xValues[k] = 10.0 * k + 10;
            tested->xEndValues[k] = 10.0 * k + 15;
            tested->yValues[k] = 20;
        }
        GivePeaks(tested, std::vector<double>(static_cast<size_t>(count), 30.0));
        // Each scenario spoils one element after the arrays are filled; done earlier, the loop or
        // GivePeaks would overwrite it. The places differ, so a refusal is met at the first,
        // middle or last of the three intervals.
        if (scenario == Scenario::IntervalsLogZeroValue) tested->yValues[1] = 0.0;
        if (scenario == Scenario::IntervalsLogNegativeValue) tested->yValues[2] = -5.0;
        if (scenario == Scenario::IntervalsLogZeroPeak) tested->peakValues[0] = 0.0;
        // The value a peak holds after a reset, before any sample has replaced it. It has no
        // logarithm either, so it is refused like the zero peak.
        if (scenario == Scenario::IntervalsLogResetPeak) tested->peakValues[1] = PEAK_RESET_VALUE;
        if (scenario == Scenario::IntervalsLogNegativeStart) tested->xValues[0] = -10.0;
    }

    void PrepareCategories(Scenario scenario) {
        UseChartType(CHART_CATEGORY_BARS);
        DataSet* good = AddSet(4, BLUE);
        for (int32_t k = 0; k < 4; ++k) good->yValues[k] = 10.0 + k;
        GivePeaks(good, {20, 20, 20, 20});
        // The count picks the path: 480 values leave no room for bars and are drawn as stems, 8
        // are drawn as bars, and 0 makes a set that the renderer passes over while still returning
        // 0.
        const int32_t count = scenario == Scenario::CategoryStemsDrawn           ? 480
                              : scenario == Scenario::CategoryEmptySetPassedOver ? 0
                                                                                 : 8;
        DataSet* tested = AddSet(count, RED);
        for (int32_t k = 0; k < count; ++k) tested->yValues[k] = 5.0;
        // An empty set has no element that could hold a peak, so it gets none.
        if (count > 0) GivePeaks(tested, std::vector<double>(static_cast<size_t>(count), 7.0));
        if (scenario == Scenario::CategoryLogNegativeValue) tested->yValues[3] = -1.0;
        if (scenario == Scenario::CategoryLogZeroPeak) tested->peakValues[7] = 0.0;
        if (scenario == Scenario::CategoryLogResetPeak) tested->peakValues[0] = PEAK_RESET_VALUE;
        PixelScale scale;
        // At 0.1 units per pixel on the linear axis the value 5 stands 50 pixels high and its peak
        // 7 stands at 70, so both are tall enough to be told apart.
        scale.yUnitsPerPixel = 0.1;
        ApplyScale(scale);
        graph_->logY = scenario == Scenario::CategoryLogNegativeValue ||
                       scenario == Scenario::CategoryLogZeroPeak ||
                       scenario == Scenario::CategoryLogResetPeak;
    }

    void PrepareMarkers(Scenario scenario) {
        UseChartType(CHART_MARKERS);
        // The logarithmic scenarios take both axes logarithmic, 0.01 decades per pixel.
        const bool logarithmic = scenario != Scenario::MarkersDrawn;
        // On the decade scale the first set's points (10, 10) and (100, 100) lie 100 and 200
        // pixels from the plot's corner, since one decade takes 100 pixels.
        ApplyDecadeScale(logarithmic);
        DataSet* good = AddSet(2, BLUE);
        SetValues(good, {10, 100}, {10, 100});
        good->markerStyle = MARKER_SQUARE;
        DataSet* tested = AddSet(5, RED);
        SetValues(tested, {20, 30, 40, 50, 60}, {5, 6, 7, 8, 9});
        tested->markerStyle = MARKER_CIRCLE;
        // The zero is in the last point and the negative x below in the first, so the refusal is
        // tested at both ends of the set.
        if (scenario == Scenario::MarkersLogZeroValue) tested->yValues[4] = 0.0;
        if (scenario == Scenario::MarkersLogNegativeX) tested->xValues[0] = -20.0;
    }
};

// Compares the objects alive at two moments. deletedWhileSelected is left out because it counts
// events, not live objects; the test compares it separately.
bool SameGdiObjects(const TAMVERO_LIVE_COUNTS& a, const TAMVERO_LIVE_COUNTS& b) {
    return a.pens == b.pens && a.brushes == b.brushes && a.regions == b.regions &&
           a.bitmaps == b.bitmaps && a.deviceContexts == b.deviceContexts;
}

// Runs the renderer twice and measures the second run. The snapshots enclose the call closely, and
// the expectations wait until all of them are taken, because test macros and messages may allocate
// on their own.
TEST_P(RendererReleaseTest, ReleasesEveryObjectAndTemporaryOnItsPath) {
    const ReleaseCase& testCase = GetParam();
    Prepare(testCase.scenario);
    graph_->whiteMode = testCase.whiteMode;
    SetBkMode(graph_->memDC, OPAQUE);

    FillBackBuffer(SENTINEL);
    Render();  // a first run, so that lazily made state of the drawing layer is not counted
    FillBackBuffer(SENTINEL);
    // The first run may have left the mode TRANSPARENT. Setting it back to OPAQUE means that a
    // TRANSPARENT found at the end was set by the measured run, and an OPAQUE one shows that the
    // marker renderer did not change it.
    SetBkMode(graph_->memDC, OPAQUE);

    TAMVERO_LIVE_COUNTS before = {}, after = {};
    TamveroGetLiveCounts(&before);
    // Read last before the call and first after it, so that the heap difference covers Render and
    // not the calls that fetch the drawing layer's counts.
    const long heapBefore = liveHeapBlocks.load();
    const int result = Render();
    const long heapAfter = liveHeapBlocks.load();
    TamveroGetLiveCounts(&after);

    EXPECT_EQ(result, testCase.expected);
    EXPECT_TRUE(SameGdiObjects(before, after))
        << "pens " << before.pens << " -> " << after.pens << ", brushes " << before.brushes
        << " -> " << after.brushes << ", regions " << before.regions << " -> " << after.regions;
    // Compared with the earlier reading and not with zero, since the count may already include
    // events from before this run.
    EXPECT_EQ(after.deletedWhileSelected, before.deletedWhileSelected);
    EXPECT_EQ(heapAfter, heapBefore);

    // Comes after the snapshots, so memory taken for reading the pixels cannot enter the heap
    // comparison.
    ReadBackBuffer();
    EXPECT_GT(CountColour(testCase.whiteMode ? BLACK : BLUE, L(), T() + 1, R() - 1, B() - 1), 0)
        << "the first set is drawn";
    // A refused set ends the renderer before the border is drawn, so the border is present for
    // result 0 and absent for -1 and -2.
    EXPECT_EQ(BorderDrawn(testCase.whiteMode ? BLACK : AXIS), testCase.expected == 0);
    // The bar renderers leave the background mode transparent once a set reached its drawing.
    const bool bars = graph_->chartType != CHART_MARKERS;
    EXPECT_EQ(GetBkMode(graph_->memDC), bars ? TRANSPARENT : OPAQUE);
}

// Each scenario appears at least once, and the ones that draw bars, stems or markers to the end
// also run in white mode, where other pens and brushes may be made. The names become part of the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, RendererReleaseTest,
    ::testing::Values(
        ReleaseCase{"IntervalsDrawn", Scenario::IntervalsDrawn, false, 0},
        ReleaseCase{"IntervalsDrawnWhite", Scenario::IntervalsDrawn, true, 0},
        ReleaseCase{"IntervalsMoreThanColumns", Scenario::IntervalsMoreThanColumns, false, -1},
        ReleaseCase{"IntervalsLogZeroValue", Scenario::IntervalsLogZeroValue, false, -2},
        ReleaseCase{"IntervalsLogNegativeValue", Scenario::IntervalsLogNegativeValue, false, -2},
        ReleaseCase{"IntervalsLogZeroPeak", Scenario::IntervalsLogZeroPeak, false, -2},
        ReleaseCase{"IntervalsLogResetPeak", Scenario::IntervalsLogResetPeak, true, -2},
        ReleaseCase{"IntervalsLogNegativeStart", Scenario::IntervalsLogNegativeStart, false, -2},
        ReleaseCase{"CategoryBarsDrawn", Scenario::CategoryBarsDrawn, false, 0},
        ReleaseCase{"CategoryBarsDrawnWhite", Scenario::CategoryBarsDrawn, true, 0},
        ReleaseCase{"CategoryStemsDrawn", Scenario::CategoryStemsDrawn, false, 0},
        ReleaseCase{"CategoryStemsDrawnWhite", Scenario::CategoryStemsDrawn, true, 0},
        ReleaseCase{"CategoryEmptySetPassedOver", Scenario::CategoryEmptySetPassedOver, false, 0},
        ReleaseCase{"CategoryLogNegativeValue", Scenario::CategoryLogNegativeValue, false, -2},
        ReleaseCase{"CategoryLogZeroPeak", Scenario::CategoryLogZeroPeak, false, -2},
        ReleaseCase{"CategoryLogResetPeak", Scenario::CategoryLogResetPeak, true, -2},
        ReleaseCase{"MarkersDrawn", Scenario::MarkersDrawn, false, 0},
        ReleaseCase{"MarkersDrawnWhite", Scenario::MarkersDrawn, true, 0},
        ReleaseCase{"MarkersLogZeroValue", Scenario::MarkersLogZeroValue, false, -2},
        ReleaseCase{"MarkersLogNegativeX", Scenario::MarkersLogNegativeX, true, -2}),
    [](const ::testing::TestParamInfo<ReleaseCase>& path) { return std::string(path.param.name); });

class EmptyChartTest : public BarChartTest, public ::testing::WithParamInterface<int32_t> {};

// No set is added, which makes this the exception to the rule of the cases above: the result is 0
// and yet there is no border.
TEST_P(EmptyChartTest, ReturnsZeroAndDrawsNothingNotEvenTheBorder) {
    UseChartType(GetParam());
    ApplyScale({});
    ASSERT_EQ(RenderOnSentinel(), 0);
    // Every pixel of the client area must still have the sentinel colour, so a stray pixel
    // anywhere fails the test.
    EXPECT_EQ(CountColour(SENTINEL, 0, 0, CLIENT_WIDTH - 1, CLIENT_HEIGHT - 1),
              CLIENT_WIDTH * CLIENT_HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(ChartTypes, EmptyChartTest,
                         ::testing::Values(CHART_INTERVAL_BARS, CHART_CATEGORY_BARS,
                                           CHART_MARKERS));

}  // namespace
