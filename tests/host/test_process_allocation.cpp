// Process allocates nothing, for every estimator: every heap allocation of the processing calls
// is counted, C++ and C alike (the C allocator is interposed in builds without a sanitizer, which
// brings its own).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/property_setters.h"
#include "tests/host/effect_fixture.h"
#include "tests/reliability/counting_allocator.h"

namespace {

TEST(ProcessAllocation, NoAllocationForAnyEstimator) {
    struct Case {
        const char* name;
        int estimator;
        int tracker;
        bool normalize;
    };
    const Case cases[] = {
        {"MUSIC", ESTIMATOR_MUSIC, TRACKER_FAPI, false},
        {"MUSIC normalised", ESTIMATOR_MUSIC, TRACKER_FAPI, true},
        {"ESPRIT FAPI", ESTIMATOR_ESPRIT, TRACKER_FAPI, false},
        {"ESPRIT NP1", ESTIMATOR_ESPRIT, TRACKER_NP1, false},
        {"PRONY", ESTIMATOR_PRONY, TRACKER_FAPI, true},
        {"no estimator", 5, TRACKER_FAPI, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(512, 48000));
        SetEstimator(*e.effect, c.estimator);
        SetTracker(*e.effect, c.tracker);
        e->normalize = c.normalize ? 1 : 0;
        e->refreshTime = 0.001;
        e->table->start(e.effect);
        std::vector<std::vector<double>> blocks;
        for (int b = 0; b < 12; ++b) blocks.push_back(Sine(512, 310.0, 9000.0, 48000, 512L * b));

        allocationsCounted = 0;
        int refreshes = 0;
        for (const std::vector<double>& block : blocks) {
            countingAllocations = true;
            e.Feed(block);
            countingAllocations = false;
            refreshes += TakeRefreshMessages(*e.effect);
        }
        EXPECT_EQ(allocationsCounted.load(), 0);
        EXPECT_EQ(refreshes, 6);  // the chart updates ran too
    }
}

TEST(ProcessAllocation, TheCounterSeesAllocations) {
    allocationsCounted = 0;
    countingAllocations = true;
    auto* probe = new int(3);
    void* raw = std::malloc(32);
    countingAllocations = false;
    std::free(raw);
    delete probe;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(allocationsCounted.load(), 3);  // operator new goes through malloc
#else
    EXPECT_EQ(allocationsCounted.load(), 1);
#endif
}

#ifndef TAMVERO_TEST_SANITIZED
// The heap is measured in the bytes asked for, and a block left over is named with its size, its
// thread and its caller.
TEST(ProcessAllocation, TheBooksNameWhatIsLeftOver) {
    const long mark = counting_allocator::HeapMark();
    const std::ptrdiff_t before = HeapBytesInUse();
    void* kept = std::malloc(1001);
    void* grown = std::realloc(std::malloc(3), 77);
    EXPECT_EQ(HeapBytesInUse() - before, 1001 + 77);
    {
        const std::string report = counting_allocator::UnbalancedSince(mark);
        EXPECT_NE(report.find("1078 bytes"), std::string::npos) << report;
        EXPECT_NE(report.find("1001 bytes"), std::string::npos) << report;
        EXPECT_NE(report.find("77 bytes"), std::string::npos) << report;
        EXPECT_NE(report.find("(the test's), at "), std::string::npos) << report;
        EXPECT_NE(report.find("host_process_allocation+0x"), std::string::npos) << report;
    }
    std::free(grown);
    std::free(kept);
    EXPECT_EQ(HeapBytesInUse(), before);
}
#endif

}  // namespace
