// Data sets and texts of the chart record: creation per chart type, copies, peak hold, category
// names, texts, draw order and the list copy. No window is needed for these.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "graph/data_sets.h"
#include "graph/graph_window.h"

// Counts the allocations of the whole test program, to show that the processing thread's update
// allocates nothing.
static std::atomic<long> allocationCount{0};

// The replacements pair malloc with free; the compiler cannot see that new and delete match here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Counts requests, including one that then fails. The library's default array new calls this
    // function, so array allocations are counted too.
    ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// free accepts null, so no check is needed. Releases leave the count alone: it only rises, and two
// equal readings mean that nothing was allocated in between, even for a moment.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

// Ties FreeDataSet to the scope, so the set is released even when a failed ASSERT leaves the test
// early.
struct SetFixture {
    DataSet set;
    SetFixture(const char* name, int32_t count, int32_t type) {
        CreateDataSet(&set, name, count, type);
    }
    ~SetFixture() { FreeDataSet(&set); }
};

// Gives a set the peak arrays in their reset state, as an owner switching peak hold on does.
void EnablePeaks(DataSet& set, int32_t mode) {
    // Sized by capacity and not by valueCount, because a later update may raise the count up to
    // the capacity and would then reach these elements.
    set.peakValues = new double[static_cast<size_t>(set.capacity)];
    set.holdCounts = new int32_t[static_cast<size_t>(set.capacity)];
    for (int32_t i = 0; i < set.capacity; ++i) {
        set.peakValues[i] = PEAK_RESET_VALUE;
        set.holdCounts[i] = PEAK_HOLD_TICKS;
    }
    // The mode is switched on last, when both arrays exist and are filled.
    set.peakMode = mode;
}

// The chart type decides which arrays a set gets: interval bars have start and end x values,
// category bars have names in place of x, and the others have x alone.
TEST(DataSetCreation, ArraysNamesAndDefaultsPerChartType) {
    struct Case {
        const char* name;
        int32_t type;
        const char* expectedName;
        int32_t expectedNameSize;
        bool x, xEnd, categories;
    };
    // The name size includes the terminating zero: "data" gives 4 + 1 = 5, and a null name becomes
    // "UNNAMED_SET" with 11 + 1 = 12. Type 7 stands for an unknown type, which gets the arrays of
    // a line chart.
    const Case cases[] = {
        {nullptr, CHART_LINE, "UNNAMED_SET", 12, true, false, false},
        {"data", CHART_LINE, "data", 5, true, false, false},
        {"bars", CHART_INTERVAL_BARS, "bars", 5, true, true, false},
        {"cats", CHART_CATEGORY_BARS, "cats", 5, false, false, true},
        {"odd", 7, "odd", 4, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedName);
        SetFixture f(c.name, 4, c.type);
        EXPECT_STREQ(f.set.dataSetName, c.expectedName);
        EXPECT_EQ(f.set.nameSize, c.expectedNameSize);
        EXPECT_EQ(f.set.xValues != nullptr, c.x);
        EXPECT_EQ(f.set.xEndValues != nullptr, c.xEnd);
        EXPECT_EQ(f.set.categoryNames != nullptr, c.categories);
        // The conditions keep the loop from reading arrays that the type does not have, which
        // would be a read through null.
        for (int i = 0; i < 4; ++i) {
            if (c.x) {
                EXPECT_EQ(f.set.xValues[i], 0.0);
            }
            if (c.xEnd) {
                EXPECT_EQ(f.set.xEndValues[i], 0.0);
            }
            if (c.categories) {
                EXPECT_STREQ(f.set.categoryNames[i], "");
            }
        }
        EXPECT_NE(f.set.yValues, nullptr);
        EXPECT_EQ(f.set.valueCount, 4);
        // A bare CreateDataSet leaves the set without a visible pen. AddDataSet is what gives it a
        // solid one, as the draw order test below checks.
        EXPECT_EQ(f.set.penStyle, PS_NULL);
        EXPECT_EQ(f.set.visible, 1);
        EXPECT_EQ(f.set.peakMode, PEAK_OFF);
    }
}

TEST(DataSetValues, CopiesAndRefusals) {
    SetFixture f("data", 4, CHART_LINE);
    const double x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
    ASSERT_EQ(SetDataSetValues(&f.set, x, y, 4), 0);
    EXPECT_EQ(f.set.xValues[3], 4.0);
    EXPECT_EQ(f.set.yValues[0], 5.0);

    const double y2[4] = {9, 9, 9, 9};
    EXPECT_EQ(SetDataSetValues(&f.set, nullptr, y2, 3), 0);  // x untouched, y copied
    EXPECT_EQ(f.set.xValues[0], 1.0);
    EXPECT_EQ(f.set.yValues[2], 9.0);
    EXPECT_EQ(f.set.valueCount, 3);

    EXPECT_EQ(SetDataSetValues(&f.set, x, y, 0), -1);  // count 0 with an array: refused
    // The refused call has an effect all the same: the count drops from 3 to 0, so the set is
    // empty afterwards.
    EXPECT_EQ(f.set.valueCount, 0);

    // A count beyond the arrays' size is refused before it is taken.
    EXPECT_EQ(SetDataSetValues(&f.set, x, y, 5), -1);
    // Still 0 from the call before, which shows that the 5 was not stored. With a capacity of 4, a
    // stored 5 would let readers run past the arrays.
    EXPECT_EQ(f.set.valueCount, 0);

    SetFixture categories("c", 4, CHART_CATEGORY_BARS);
    EXPECT_EQ(SetDataSetValues(&categories.set, x, nullptr, 4), -1);  // no x array
    // The form without x values is the one that fits a category set.
    EXPECT_EQ(SetDataSetYValues(&categories.set, y, 4), 0);
    EXPECT_EQ(categories.set.yValues[3], 8.0);
}

TEST(DataSetPeaks, HoldAndDecayWithTheGivenNumbers) {
    // Declared before the set, so it is destroyed after it and the set's owner pointer stays valid
    // for the set's whole life.
    GraphWindow owner;
    SetFixture f("p", 5, CHART_LINE);
    f.set.owner = &owner;

    // Hold: an equal value re-arms the counter; NaN never becomes a peak.
    EnablePeaks(f.set, PEAK_HOLD);
    const double first[1] = {10.0};
    SetDataSetValues(&f.set, nullptr, first, 1);
    // Lowered by hand to stand for a peak that has aged. The second 10 equals the peak and must
    // bring the counter back to 40; an update that re-armed on greater values alone would fail
    // here.
    f.set.holdCounts[0] = 4;
    SetDataSetValues(&f.set, nullptr, first, 1);
    EXPECT_EQ(f.set.holdCounts[0], 40);
    // Every ordered comparison with NaN is false, so the peak of 10 has to survive the update.
    const double nan[1] = {std::numeric_limits<double>::quiet_NaN()};
    SetDataSetValues(&f.set, nullptr, nan, 1);
    EXPECT_EQ(f.set.peakValues[0], 10.0);

    // Decay: counter 4, peak 10, y 3 gives 8 (floor 0) or -92 (floor -100); the counter stays 4.
    for (double floorValue : {0.0, -100.0}) {
        // The owner's y minimum is the floor of the decay and shifts the result by its own amount:
        // lowering it by 100 takes the peak from 8 to -92. Peak and counter are set anew in each
        // pass because the update changes the peak in place.
        owner.yAxisMin = floorValue;
        f.set.peakMode = PEAK_HOLD_DECAY;
        f.set.peakValues[0] = 10.0;
        f.set.holdCounts[0] = 4;
        const double three[1] = {3.0};
        SetDataSetValues(&f.set, nullptr, three, 1);
        EXPECT_DOUBLE_EQ(f.set.peakValues[0], floorValue == 0.0 ? 8.0 : -92.0);
        EXPECT_EQ(f.set.holdCounts[0], 4);
    }

    // A counter at 0 resets the whole set; the later values become peaks at once.
    owner.yAxisMin = 0.0;
    // The set is walked in order. Elements 0 and 1 are handled first, then the 0 at index 2 resets
    // all five peaks and counters. Elements 3 and 4 come after that and meet a reset peak, which
    // 50 exceeds, so they end at 50 while 0 to 2 keep the reset value.
    const int32_t counters[5] = {40, 40, 0, 40, 40};
    for (int i = 0; i < 5; ++i) {
        f.set.peakValues[i] = 100.0;
        f.set.holdCounts[i] = counters[i];
    }
    const double fifty[5] = {50, 50, 50, 50, 50};
    SetDataSetValues(&f.set, nullptr, fifty, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.set.holdCounts[i], 40) << i;
        EXPECT_EQ(f.set.peakValues[i], i < 3 ? PEAK_RESET_VALUE : 50.0) << i;
    }
}

TEST(DataSetCategories, NamesAreCutAndReplacedWhole) {
    SetFixture f("c", 3, CHART_CATEGORY_BARS);
    // Six characters more than the 24 that a slot keeps.
    const std::string longName(30, 'n');
    const std::string callerCopy = longName;
    ASSERT_EQ(SetCategoryName(&f.set, longName.c_str(), 0), 0);
    EXPECT_EQ(std::string(f.set.categoryNames[0]), std::string(24, 'n'));
    // The cut must be made in the set's own copy and not in the caller's text.
    EXPECT_EQ(longName, callerCopy);
    EXPECT_EQ(f.set.maxCategoryNameLength, 24);
    ASSERT_EQ(SetCategoryName(&f.set, "ab", 0), 0);
    EXPECT_STREQ(f.set.categoryNames[0], "ab");
    // The longest length is a high-water mark: replacing the name of 24 characters by one of 2
    // does not lower it.
    EXPECT_EQ(f.set.maxCategoryNameLength, 24);
    // With three slots, index 3 is the first one past the end.
    EXPECT_EQ(SetCategoryName(&f.set, "x", 3), -1);
    EXPECT_EQ(SetCategoryName(&f.set, "x", -1), -1);
    EXPECT_EQ(SetCategoryName(&f.set, nullptr, 1), -1);

    // Updating a category chart with no names empties every slot it reaches.
    GraphWindow graph;
    // Set before AddDataSet, which takes no type of its own and creates the set's arrays for the
    // type of the chart.
    graph.chartType = CHART_CATEGORY_BARS;
    AddDataSet(&graph, "c", 3, 0);
    const char* names[3] = {"a", "b", "c"};
    const double y[3] = {1, 2, 3};
    EXPECT_EQ(UpdateFirstDataSet(&graph, names, y, 3), 0);
    EXPECT_STREQ(graph.dataSets[0]->categoryNames[2], "c");
    // The cast selects the form that takes names. A plain nullptr would fit the form with x values
    // just as well and would not compile.
    EXPECT_EQ(UpdateFirstDataSet(&graph, static_cast<const char* const*>(nullptr), y, 3), 0);
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(graph.dataSets[0]->categoryNames[i], "");
    RemoveFirstDataSet(&graph);
}

// The names form of the update fills name slots on a category chart only; on the other types it
// updates the y values and keeps the x values, so the trace stays drawable.
TEST(DataSetValues, NamesUpdateKeepsTheXValuesOfOtherChartTypes) {
    // The three types whose sets have an x array. Category bars are left out because the names
    // belong to them.
    for (int32_t type : {CHART_LINE, CHART_MARKERS, CHART_INTERVAL_BARS}) {
        SCOPED_TRACE(type);
        GraphWindow graph;
        graph.chartType = type;
        AddDataSet(&graph, "data", 3, 0);
        const double x[3] = {10, 20, 30}, y[3] = {1, 2, 3}, newY[3] = {4, 5, 6};
        ASSERT_EQ(UpdateFirstDataSet(&graph, x, y, 3), 0);
        const char* names[3] = {"a", "b", "c"};
        EXPECT_EQ(UpdateFirstDataSet(&graph, names, newY, 3), 0);
        const DataSet* set = graph.dataSets[0];
        // The comparison below reads three elements, so a null array has to end the test here.
        ASSERT_NE(set->xValues, nullptr);
        EXPECT_EQ(std::vector<double>(set->xValues, set->xValues + 3),
                  std::vector<double>(x, x + 3));
        EXPECT_EQ(std::vector<double>(set->yValues, set->yValues + 3),
                  std::vector<double>(newY, newY + 3));
        EXPECT_EQ(set->valueCount, 3);
        RemoveFirstDataSet(&graph);
    }
}

// 255 characters is the longest text accepted. One more, or a null text, gives a record that is
// marked as rejected by id -1 and otherwise empty.
TEST(GraphTexts, LengthLimitNullTextAndRemovalById) {
    GraphText accepted, rejected, fromNull;
    const std::string text255(255, 't'), text256(256, 't');
    CreateGraphText(&accepted, text255.c_str(), 1, 2, 3, 4, TEXT_NOTE, 9);
    EXPECT_EQ(accepted.textLength, 255);
    EXPECT_EQ(accepted.textId, 9);
    EXPECT_EQ(accepted.textAlign, 15);
    // This record is in no chart's list, so the test releases its text itself. The two rejected
    // records have a null text and need no release.
    delete[] accepted.text;
    CreateGraphText(&rejected, text256.c_str(), 1, 2, 3, 4, TEXT_NOTE, 9);
    CreateGraphText(&fromNull, nullptr, 1, 2, 3, 4, TEXT_NOTE, 9);
    for (const GraphText* record : {&rejected, &fromNull}) {
        // The caller's id 9 is dropped as well, so a rejected record cannot be found under the id
        // that was asked for.
        EXPECT_EQ(record->textId, -1);
        EXPECT_EQ(record->text, nullptr);
        EXPECT_EQ(record->textLength, 0);
        EXPECT_EQ(record->anchorX, 0);
        EXPECT_EQ(record->textAlign, 0);
    }

    GraphWindow graph;
    // AddText returns 0 even for a rejected text, and the empty record takes a place in the list.
    // That is why "second" is found at index 1 further down.
    EXPECT_EQ(AddText(&graph, text256.c_str(), 0, 0, 0, 0, TEXT_NOTE, 5), 0);
    EXPECT_EQ(graph.texts.size(), 1u);
    AddText(&graph, "first", 0, 0, 0, 0, TEXT_NOTE, 3);
    AddText(&graph, "second", 0, 0, 0, 0, TEXT_NOTE, 3);
    // Two texts share the id 3. One call removes one record, the earliest, so it takes a second
    // call to remove the other and the third returns 1 for not found.
    EXPECT_EQ(RemoveText(&graph, 3), 0);
    ASSERT_EQ(graph.texts.size(), 2u);
    EXPECT_STREQ(graph.texts[1]->text, "second");
    EXPECT_EQ(RemoveText(&graph, 3), 0);
    EXPECT_EQ(RemoveText(&graph, 3), 1);
    EXPECT_EQ(RemoveText(&graph, -1), 0);  // the rejected record is found by -1 only
    EXPECT_EQ(RemoveText(&graph, 42), 1);
}

TEST(DataSetList, DrawOrderRemovalAndCopy) {
    GraphWindow graph;
    graph.chartType = CHART_LINE;
    EXPECT_TRUE(CopyDataSetList(&graph).empty());
    AddDataSet(&graph, "A", 2, 1);
    // Raised before B is added, so that the order worked out on adding B has two different
    // priorities to sort.
    graph.dataSets[0]->drawPriority = 5;
    AddDataSet(&graph, "B", 2, 2);
    // Priorities are in ascending order, and drawOrder holds the matching indices into dataSets. B
    // at index 1 has priority 0 and is drawn first; A at index 0 has priority 5 and comes last, on
    // top.
    EXPECT_EQ(graph.drawPriorities, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(graph.drawOrder, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(graph.dataSets[1]->penStyle, PS_SOLID);
    EXPECT_EQ(graph.dataSets[1]->penWidth, 1);
    EXPECT_EQ(graph.dataSets[1]->colour, 2u);
    EXPECT_EQ(graph.dataSets[1]->owner, &graph);

    std::vector<DataSet*> copy = CopyDataSetList(&graph);
    ASSERT_EQ(copy.size(), 2u);
    // The copy holds the same pointers and not copies of the sets, so it is usable only while the
    // chart keeps those sets. Clearing it releases none of them.
    EXPECT_EQ(copy[0], graph.dataSets[0]);
    copy.clear();
    EXPECT_EQ(graph.dataSets.size(), 2u);

    RemoveFirstDataSet(&graph);
    ASSERT_EQ(graph.dataSets.size(), 1u);
    EXPECT_STREQ(graph.dataSets[0]->dataSetName, "B");
    // Removing A moves B from index 1 to 0, so the order must be built again. An old entry of 1
    // would point past the end of the list.
    EXPECT_EQ(graph.drawOrder, (std::vector<int32_t>{0}));
    RemoveFirstDataSet(&graph);
    EXPECT_TRUE(graph.drawOrder.empty());
    EXPECT_EQ(RemoveFirstDataSet(&graph), -1);
    EXPECT_EQ(UpdateFirstDataSet(&graph, static_cast<const double*>(nullptr), nullptr, 1), -1);
}

TEST(DataSetList, TryUpdateReportsBusyWhileTheLockIsHeld) {
    GraphWindow graph;
    graph.chartType = CHART_LINE;
    AddDataSet(&graph, "data", 2, 0);
    const double x[2] = {1, 2}, y[2] = {3, 4};
    {
        std::lock_guard<std::mutex> drawing(graph.chartLock);
        EXPECT_EQ(TryUpdateFirstDataSet(&graph, x, y, 2), GRAPH_BUSY);
    }
    // The busy call must leave the set untouched: x still has the 0.0 it was created with.
    EXPECT_EQ(graph.dataSets[0]->xValues[1], 0.0);
    // Read after AddDataSet, whose allocations are allowed. From here to the second reading the
    // update has to work entirely in the arrays that the set already has.
    const long allocationsBefore = allocationCount.load();
    EXPECT_EQ(TryUpdateFirstDataSet(&graph, x, y, 2), 0);
    EXPECT_EQ(allocationCount.load(), allocationsBefore);
    EXPECT_EQ(graph.dataSets[0]->yValues[1], 4.0);
    RemoveFirstDataSet(&graph);
}

}  // namespace
