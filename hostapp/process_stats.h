#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Timing of the Process calls of one run, in memory that does not grow with the number of blocks:
// the minimum, the maximum and the total exactly, and the durations counted in bins a factor
// BIN_RATIO wide, from which the median is read. The bins are allocated before the run, so that
// recording allocates nothing on the processing thread.
class ProcessTimings {
public:
    ProcessTimings();

    // Processing thread: the duration of one more block.
    void Record(double seconds);

    struct Summary {
        std::size_t blocks = 0;
        double minimum = 0.0;
        double median = 0.0;  // exact where the middle durations share no bin with other values,
                              // else within one bin (BIN_RATIO) of it
        double maximum = 0.0;
        double total = 0.0;
    };
    Summary Summarise() const;

    // Neighbouring bins differ by this factor; durations below LOWEST_SECONDS share the first bin
    // and those above LOWEST_SECONDS x BIN_RATIO^(bin count) the last.
    static constexpr double BIN_RATIO = 1.005;
    static constexpr double LOWEST_SECONDS = 1e-8;

private:
    std::size_t BinOf(double seconds) const;
    // The mean of the durations in the bin that holds the rank-th shortest one (from 0).
    double ValueOfRank(std::size_t rank) const;

    std::vector<std::uint64_t> counts_;
    std::vector<double> sums_;
    Summary summary_;
};

// Process time over signal time: below 1 the effect keeps up with real time.
double RealTimeFactor(double processSeconds, double signalSeconds);

// The --stats lines for a summary (without the bracket counters). The signal time is the input's own
// length, inputFrames at sampleRate, without the zeros that fill its last block; when Process is
// slower than that, a line says so.
std::string FormatTimingLines(const ProcessTimings::Summary& summary, int blockLength,
                              int sampleRate, std::uint64_t inputFrames);
