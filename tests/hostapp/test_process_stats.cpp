#include <gtest/gtest.h>

#include <cmath>

#include "hostapp/process_stats.h"

namespace {

TEST(ProcessStats, SummariseTheRecordedBlocks) {
    ProcessTimings odd;
    for (double seconds : {0.004, 0.001, 0.003, 0.002, 0.010}) odd.Record(seconds);
    const ProcessTimings::Summary summary = odd.Summarise();
    EXPECT_EQ(summary.blocks, 5u);
    EXPECT_DOUBLE_EQ(summary.minimum, 0.001);
    EXPECT_DOUBLE_EQ(summary.median, 0.003);
    EXPECT_DOUBLE_EQ(summary.maximum, 0.010);
    EXPECT_DOUBLE_EQ(summary.total, 0.020);

    ProcessTimings even;
    for (double seconds : {0.004, 0.001, 0.003, 0.002}) even.Record(seconds);
    EXPECT_DOUBLE_EQ(even.Summarise().median, 0.0025);
    EXPECT_EQ(ProcessTimings().Summarise().blocks, 0u);
}

// The durations are kept in bins, not one by one: many blocks cost no memory per block, and the
// median stays within one bin of the true one however the durations spread.
TEST(ProcessStats, MedianOfManyBlocksIsWithinOneBin) {
    ProcessTimings timings;
    constexpr int COUNT = 200001;
    // Durations from 1 us to 1 s spread geometrically, recorded out of order; the true median is
    // the middle one, 1 ms.
    for (int i = 0; i < COUNT; ++i) {
        const int k = (i * 7919) % COUNT;
        timings.Record(1e-6 * std::pow(1e6, static_cast<double>(k) / (COUNT - 1)));
    }
    const ProcessTimings::Summary summary = timings.Summarise();
    EXPECT_EQ(summary.blocks, static_cast<std::size_t>(COUNT));
    EXPECT_DOUBLE_EQ(summary.minimum, 1e-6);
    EXPECT_DOUBLE_EQ(summary.maximum, 1.0);
    EXPECT_NEAR(summary.median / 1e-3, 1.0, ProcessTimings::BIN_RATIO - 1.0);

    // Durations below the first bin and beyond the last stay inside the minimum and maximum.
    ProcessTimings extremes;
    for (double seconds : {0.0, 1e-12, 1e7}) extremes.Record(seconds);
    const ProcessTimings::Summary far = extremes.Summarise();
    EXPECT_EQ(far.minimum, 0.0);
    EXPECT_EQ(far.maximum, 1e7);
    EXPECT_GE(far.median, far.minimum);
    EXPECT_LE(far.median, 1e-8);
}

TEST(ProcessStats, RealTimeFactorIsProcessTimeOverTheInputsOwnLength) {
    EXPECT_DOUBLE_EQ(RealTimeFactor(0.5, 2.0), 0.25);
    EXPECT_EQ(RealTimeFactor(1.0, 0.0), 0.0);
    ProcessTimings timings;
    timings.Record(0.1);
    timings.Record(0.1);
    // Two blocks of 1000 samples at 1000 Hz, the input 1500 samples of them: 1.5 s of signal (the
    // zeros that fill the last block are not signal), 0.2 s of processing.
    const std::string lines = FormatTimingLines(timings.Summarise(), 1000, 1000, 1500);
    EXPECT_NE(lines.find("blocks: 2 of 1000 samples at 1000 Hz (1.500 s of signal)"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("min 100.000 ms, median 100.000 ms, max 100.000 ms"), std::string::npos);
    EXPECT_NE(lines.find("real-time factor: 0.1333"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("slower than real time"), std::string::npos) << lines;
}

TEST(ProcessStats, SlowerThanRealTimeIsSaidInWords) {
    ProcessTimings timings;
    timings.Record(3.0);
    // One block of 1000 samples at 1000 Hz: 1 s of signal took 3 s.
    const std::string lines = FormatTimingLines(timings.Summarise(), 1000, 1000, 1000);
    EXPECT_NE(lines.find("slower than real time: each second of signal took 3.00 s"),
              std::string::npos)
        << lines;
}

}  // namespace
