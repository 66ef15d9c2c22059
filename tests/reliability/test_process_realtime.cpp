// Process is real-time code. For every estimator, with normalising on and off, over subband
// geometries from no split to 256 bands, block lengths that fit and that do not, a sample rate of
// 0, and after each property, start, stop and format change a host can make, the processing
// thread allocates nothing (operator new, and the C allocator in builds without a sanitizer),
// maps no memory (no library it calls grows a pool of its own on the first or a later block; not
// checked under a sanitizer, whose runtime maps its own bookkeeping) and returns while another
// thread holds the chart's lock, as drawing does for a frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graph/graph_window.h"
#include "host/property_table.h"
#include "tests/host/effect_fixture.h"
#include "tests/reliability/counting_allocator.h"
#include "tests/reliability/memory_maps.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// How long a batch may take before Process counts as waiting for the held lock; generous for the
// sanitizer builds, never reached by a Process that does not wait.
constexpr auto PROCESS_DEADLINE = std::chrono::seconds(60);

struct EstimatorSetup {
    const char* name;
    int estimator;
    int tracker;
    bool pisarenko;
};

const EstimatorSetup ESTIMATORS[] = {
    {"MUSIC", ESTIMATOR_MUSIC, TRACKER_FAPI, false},
    {"Pisarenko", ESTIMATOR_MUSIC, TRACKER_FAPI, true},
    {"ESPRIT FAPI", ESTIMATOR_ESPRIT, TRACKER_FAPI, false},
    {"ESPRIT NP1", ESTIMATOR_ESPRIT, TRACKER_NP1, false},
    {"PRONY", ESTIMATOR_PRONY, TRACKER_FAPI, false},
};

void SetInt(const TestEffect& e, int index, int value) {
    e->table->setProperty(e.effect, index, &value, 0);
}
void SetDouble(const TestEffect& e, int index, double value) {
    e->table->setProperty(e.effect, index, &value, 0);
}
void SetByte(const TestEffect& e, int index, unsigned char value) {
    e->table->setProperty(e.effect, index, &value, 0);
}

void Configure(const TestEffect& e, const EstimatorSetup& setup) {
    SetInt(e, PROP_ESTIMATOR, setup.estimator);
    SetInt(e, PROP_TRACKER, setup.tracker);
    if (setup.pisarenko) SetByte(e, PROP_PISARENKO, 1);
}

// Tones spread over the band, so that whichever subband is chosen holds signal.
std::vector<double> TestBlock(int length, int sampleRate, long index) {
    const int rate = sampleRate > 0 ? sampleRate : 48000;
    std::vector<double> block(static_cast<std::size_t>(length), 0.0);
    for (double share : {0.013, 0.06, 0.11, 0.23, 0.31, 0.42}) {
        const std::vector<double> tone =
            Sine(length, share * rate, 3000.0, rate, static_cast<long>(length) * index);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] += tone[i];
    }
    return block;
}

#ifndef TAMVERO_TEST_SANITIZED
// The mappings are the whole process's. OpenBLAS, when allowed more than one thread, starts helper
// threads as it loads, and each maps a buffer of its own whenever it first runs, which may fall in
// any batch; with OPENBLAS_NUM_THREADS=1 (set by the test's CTest entry, as in CI) it starts none.
bool WithoutBlasHelperThreads() {
    const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
    return threads != nullptr && std::string(threads) == "1";
}
#endif

struct BatchOutcome {
    long allocations = 0;
    std::string newMappings;  // the mappings that appeared while the batch ran, one per line
    bool returned = false;    // every Process call of the batch returned before the deadline
    int wrongResults = 0;     // Process results other than 1
    int refreshes = 0;        // chart refresh messages the batch posted
};

// The host's processing thread, one for the whole program as a host keeps it: runs one job at a
// time, handed over by the test's thread.
class ProcessingThread {
public:
    ProcessingThread() : thread_([this] { Loop(); }) {}
    ~ProcessingThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ProcessingThread(const ProcessingThread&) = delete;
    ProcessingThread& operator=(const ProcessingThread&) = delete;

    // Hands job over; true when it has finished within the deadline.
    bool Run(const std::function<void()>& job, std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = &job;
        changed_.notify_all();
        return changed_.wait_for(lock, deadline, [this] { return job_ == nullptr; });
    }
    // Waits until the job handed over last has finished.
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return job_ == nullptr; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || job_ != nullptr; });
            if (job_ == nullptr) return;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
    bool quit_ = false;
    std::thread thread_;  // last, so that it starts after the fields it reads
};

ProcessingThread& Processing() {
    static ProcessingThread thread;
    return thread;
}

// Runs count blocks through Process on the processing thread, with allocation counting on for
// that thread. With holdChartLock this thread holds the chart's lock meanwhile, as a frame being
// drawn does, and lets it go only after the batch returned (or the deadline passed).
BatchOutcome RunBatch(const TestEffect& e, int count, long& blockIndex, bool holdChartLock) {
    std::vector<std::vector<double>> blocks;
    const int length = e->hostBlockLength > 0 ? e->hostBlockLength : 1;
    for (int b = 0; b < count; ++b)
        blocks.push_back(TestBlock(length, e->sampleRate, blockIndex++));

    BatchOutcome outcome;
    const std::function<void()> batch = [&] {
        countingAllocations = true;
        for (const std::vector<double>& block : blocks) {
            if (e.Feed(block) != 1) ++outcome.wrongResults;
        }
        countingAllocations = false;
    };
    std::unique_lock<std::mutex> chart(e->graph->chartLock, std::defer_lock);
    if (holdChartLock) chart.lock();
    ProcessingThread& processing = Processing();  // its stack is mapped before the first snapshot
#ifndef TAMVERO_TEST_SANITIZED
    static MemoryMaps mapsBefore, mapsAfter;
    const bool checkMaps = WithoutBlasHelperThreads();
    const bool mapsRead = checkMaps && mapsBefore.Take();
#endif
    allocationsCounted = 0;
    outcome.returned = processing.Run(batch, PROCESS_DEADLINE);
    if (chart.owns_lock()) chart.unlock();
    processing.WaitIdle();
#ifndef TAMVERO_TEST_SANITIZED
    if (checkMaps) {  // otherwise RunsWithoutBlasHelperThreads reports why not
        outcome.newMappings = mapsRead && mapsAfter.Take()
                                  ? mapsAfter.LinesMissingFrom(mapsBefore)
                                  : "(the memory mappings could not be read)";
    }
#endif
    outcome.allocations = allocationsCounted.load();
    outcome.refreshes = TakeRefreshMessages(*e.effect);
    return outcome;
}

// The processing thread took no memory: it allocated nothing and no new mapping appeared.
void ExpectNoMemoryTaken(const BatchOutcome& outcome) {
    EXPECT_EQ(outcome.allocations, 0);
    EXPECT_EQ(outcome.newMappings, "");
}

// A batch with the chart free and one with its lock held: neither allocates, both return, and the
// one under the lock leaves the chart alone.
void ExpectRealTime(const TestEffect& e, long& blockIndex) {
    const BatchOutcome unlocked = RunBatch(e, 3, blockIndex, false);
    ExpectNoMemoryTaken(unlocked);
    ASSERT_TRUE(unlocked.returned);
    EXPECT_EQ(unlocked.wrongResults, 0);
    const BatchOutcome locked = RunBatch(e, 2, blockIndex, true);
    ExpectNoMemoryTaken(locked);
    ASSERT_TRUE(locked.returned) << "Process waited for the chart's lock";
    EXPECT_EQ(locked.wrongResults, 0);
    EXPECT_EQ(locked.refreshes, 0);
}

struct Geometry {
    int decimationFactor;
    int blockLength;
    int sampleRate;
};

// Both ESPRIT trackers cost of the order of n * n per subband sample (NP1 weighs its n x n window,
// and FAPI resets and clears it on every sample once n is above about 460), so ESPRIT runs only
// the geometries whose n is at most ESPRIT_LONGEST_SUBBAND; the other estimators run them all.
constexpr int ESPRIT_LONGEST_SUBBAND = 256;

const Geometry GEOMETRIES[] = {
    {1, 256, 48000},   {1, 2048, 48000}, {1, 1000, 44100}, {1, 1, 48000},       {2, 256, 48000},
    {2, 2048, 96000},  {2, 1000, 48000}, {2, 1, 48000},    {32, 256, 48000},    {32, 2048, 48000},
    {32, 1000, 48000}, {32, 1, 48000},   {256, 256, 8000}, {256, 2048, 192000}, {256, 1000, 48000},
    {256, 1, 48000},   {32, 2048, 0},
};

#ifndef TAMVERO_TEST_SANITIZED
TEST(ProcessRealTime, RunsWithoutBlasHelperThreads) {
    EXPECT_TRUE(WithoutBlasHelperThreads())
        << "set OPENBLAS_NUM_THREADS=1 (ctest does): without it the mapping check is not made";
}
#endif

TEST(ProcessRealTime, EveryEstimatorAndGeometry) {
    for (const EstimatorSetup& setup : ESTIMATORS) {
        for (const Geometry& g : GEOMETRIES) {
            if (setup.estimator == ESTIMATOR_ESPRIT &&
                g.blockLength / g.decimationFactor > ESPRIT_LONGEST_SUBBAND) {
                continue;
            }
            for (bool normalise : {false, true}) {
                SCOPED_TRACE(std::string(setup.name) + ", D " + std::to_string(g.decimationFactor) +
                             ", block " + std::to_string(g.blockLength) + ", rate " +
                             std::to_string(g.sampleRate) + (normalise ? ", normalised" : ""));
                TestEffect e(Settings(g.blockLength, g.sampleRate));
                Configure(e, setup);
                SetInt(e, PROP_DECIMATION_FACTOR, g.decimationFactor);
                SetByte(e, PROP_NORMALIZE, normalise ? 1 : 0);
                SetDouble(e, PROP_REFRESH_TIME, 0.0);  // raised to one block by Start
                e->table->start(e.effect);
                const bool processed = g.sampleRate != 0 && g.blockLength % g.decimationFactor == 0;
                ASSERT_EQ(e->badLength == 0, g.blockLength % g.decimationFactor == 0);

                long blockIndex = 0;
                const BatchOutcome first = RunBatch(e, 8, blockIndex, false);
                ExpectNoMemoryTaken(first);
                ASSERT_TRUE(first.returned);
                EXPECT_EQ(first.wrongResults, 0);
                EXPECT_EQ(first.refreshes, processed ? 4 : 0);  // every second block

                const BatchOutcome locked = RunBatch(e, 4, blockIndex, true);
                ExpectNoMemoryTaken(locked);
                ASSERT_TRUE(locked.returned) << "Process waited for the chart's lock";
                EXPECT_EQ(locked.refreshes, 0);

                // The refresh held back while the chart was busy comes with the next block.
                const BatchOutcome after = RunBatch(e, 1, blockIndex, false);
                ExpectNoMemoryTaken(after);
                EXPECT_EQ(after.refreshes, processed ? 1 : 0);
            }
        }
    }
}

// One change as the host makes it, on its property thread while no block runs.
struct Change {
    std::string what;
    std::function<void(TestEffect&)> apply;
};

Change IntChange(int index, int value) {
    return {"property " + std::to_string(index) + " = " + std::to_string(value),
            [=](TestEffect& e) { SetInt(e, index, value); }};
}
Change DoubleChange(int index, double value) {
    return {"property " + std::to_string(index) + " = " + std::to_string(value),
            [=](TestEffect& e) { SetDouble(e, index, value); }};
}
Change ByteChange(int index, unsigned char value) {
    return {"property " + std::to_string(index) + " = byte " + std::to_string(value),
            [=](TestEffect& e) { SetByte(e, index, value); }};
}
Change SampleRateChange(int rate) {
    return {"sample rate " + std::to_string(rate), [=](TestEffect& e) {
                e.host.settings().sampleRate = rate;
                e->table->setSampleRate(e.effect, rate, 0);
            }};
}
Change BlockLengthChange(int length) {
    return {"block length " + std::to_string(length), [=](TestEffect& e) {
                e.host.settings().blockLength = length;
                e->table->setBlockLength(e.effect, length, 0);
            }};
}
Change StopChange() {
    return {"stop", [](TestEffect& e) { e->table->stop(e.effect); }};
}
Change StartChange() {
    return {"start", [](TestEffect& e) { e->table->start(e.effect); }};
}

// Every setter and life-cycle call, with boundary, out-of-range and non-finite values, in an
// order that reaches the nested rebuilds (a factor change that lowers K, a subband moved into
// range, Pisarenko with its matrix-order rebuild).
std::vector<Change> Changes() {
    return {
        IntChange(PROP_MATRIX_ORDER, 1),
        IntChange(PROP_MATRIX_ORDER, 1 << 30),
        IntChange(PROP_MATRIX_ORDER, 12),
        IntChange(PROP_SINUSOID_COUNT, 0),
        IntChange(PROP_SINUSOID_COUNT, 50),
        IntChange(PROP_SINUSOID_COUNT, -7),
        IntChange(PROP_SINUSOID_COUNT, 3),
        IntChange(PROP_POINT_COUNT, -5),
        IntChange(PROP_POINT_COUNT, 1),
        IntChange(PROP_POINT_COUNT, 4096),
        DoubleChange(PROP_X_INF, -10.0),
        DoubleChange(PROP_X_INF, NaN),
        DoubleChange(PROP_X_SUP, 1e300),
        DoubleChange(PROP_X_SUP, -0.0),
        DoubleChange(PROP_Y_INF, -INF),
        DoubleChange(PROP_Y_SUP, NaN),
        DoubleChange(PROP_Y_SUP, 5e9),
        IntChange(PROP_BLOCK_LENGTH, 77),
        DoubleChange(PROP_SMOOTHING, NaN),
        DoubleChange(PROP_SMOOTHING, 2.0),
        DoubleChange(PROP_SMOOTHING, 0.0),
        ByteChange(PROP_PISARENKO, 1),
        IntChange(PROP_SINUSOID_COUNT, 2),
        ByteChange(PROP_PISARENKO, 0),
        IntChange(PROP_ESTIMATOR, 2),  // ignored while running
        ByteChange(PROP_NORMALIZE, 7),
        ByteChange(PROP_NORMALIZE, 1),
        IntChange(PROP_DECIMATION_FACTOR, 0),
        IntChange(PROP_DECIMATION_FACTOR, 300),
        IntChange(PROP_SUBBAND, 400),
        IntChange(PROP_DECIMATION_FACTOR, 20),
        IntChange(PROP_SUBBAND, -1),
        IntChange(PROP_SUBBAND, 3),
        IntChange(PROP_TRACKER, 5),
        IntChange(PROP_TRACKER, 0),
        DoubleChange(PROP_REFRESH_TIME, NaN),
        DoubleChange(PROP_REFRESH_TIME, -1.0),
        DoubleChange(PROP_REFRESH_TIME, 0.001),
        ByteChange(PROP_GRID, 1),
        ByteChange(PROP_GRID, 0),
        ByteChange(PROP_NORMALIZE, 0),
        IntChange(-2, 9),
        IntChange(PROP_RESERVED_7, 9),
        IntChange(30, 9),
        SampleRateChange(0),
        SampleRateChange(8000),
        SampleRateChange(192000),
        BlockLengthChange(1000),
        BlockLengthChange(1),
        IntChange(PROP_DECIMATION_FACTOR, 1),
        BlockLengthChange(256),
        IntChange(PROP_DECIMATION_FACTOR, 256),
        BlockLengthChange(2048),
        BlockLengthChange(512),
        SampleRateChange(44100),
        StopChange(),
        StartChange(),
        IntChange(PROP_POINT_COUNT, 2048),
    };
}

TEST(ProcessRealTime, AfterEveryChangeAHostCanMake) {
    for (const EstimatorSetup& setup : ESTIMATORS) {
        SCOPED_TRACE(setup.name);
        TestEffect e(Settings(512, 48000));
        Configure(e, setup);
        e->table->start(e.effect);
        long blockIndex = 0;
        for (const Change& change : Changes()) {
            SCOPED_TRACE("after " + change.what);
            change.apply(e);
            ExpectRealTime(e, blockIndex);
            if (HasFatalFailure()) return;  // a Process that waited: the rest would wait too
        }
    }
}

}  // namespace
