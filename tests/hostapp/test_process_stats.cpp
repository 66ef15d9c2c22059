#include <gtest/gtest.h>

#include "hostapp/process_stats.h"

namespace {

TEST(ProcessStats, SummariseTheRecordedBlocks) {
    ProcessTimings timings(5);
    const double seconds[] = {0.004, 0.001, 0.003, 0.002, 0.010};
    for (std::size_t i = 0; i < 5; ++i) timings.Record(i, seconds[i]);
    timings.Record(9, 1.0);  // beyond the reserved blocks: ignored

    const ProcessTimings::Summary odd = timings.Summarise(5);
    EXPECT_EQ(odd.blocks, 5u);
    EXPECT_DOUBLE_EQ(odd.minimum, 0.001);
    EXPECT_DOUBLE_EQ(odd.median, 0.003);
    EXPECT_DOUBLE_EQ(odd.maximum, 0.010);
    EXPECT_DOUBLE_EQ(odd.total, 0.020);

    const ProcessTimings::Summary even = timings.Summarise(4);
    EXPECT_DOUBLE_EQ(even.median, 0.0025);
    EXPECT_EQ(timings.Summarise(0).blocks, 0u);
    EXPECT_EQ(timings.Summarise(50).blocks, 5u);
}

TEST(ProcessStats, RealTimeFactorIsProcessTimeOverSignalTime) {
    EXPECT_DOUBLE_EQ(RealTimeFactor(0.5, 2.0), 0.25);
    EXPECT_EQ(RealTimeFactor(1.0, 0.0), 0.0);
    ProcessTimings timings(2);
    timings.Record(0, 0.1);
    timings.Record(1, 0.1);
    // Two blocks of 1000 samples at 1000 Hz: 2 s of signal, 0.2 s of processing.
    const std::string lines = FormatTimingLines(timings.Summarise(2), 1000, 1000);
    EXPECT_NE(lines.find("blocks: 2 of 1000 samples at 1000 Hz (2.000 s of signal)"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("min 100.000 ms, median 100.000 ms, max 100.000 ms"), std::string::npos);
    EXPECT_NE(lines.find("real-time factor: 0.1000"), std::string::npos) << lines;
}

}  // namespace
