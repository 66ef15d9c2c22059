#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Timing of the Process calls of one run. The processing thread writes one duration per block into
// storage reserved before the run, so that timing allocates nothing on that thread.
class ProcessTimings {
public:
    explicit ProcessTimings(std::size_t blockCount) : seconds_(blockCount, 0.0) {}

    // Processing thread: the duration of block i (ignored beyond the reserved count).
    void Record(std::size_t block, double seconds) {
        if (block < seconds_.size()) seconds_[block] = seconds;
    }

    struct Summary {
        std::size_t blocks = 0;
        double minimum = 0.0;
        double median = 0.0;  // the mean of the two middle values for an even count
        double maximum = 0.0;
        double total = 0.0;
    };
    // Over the first `blocks` recorded durations.
    Summary Summarise(std::size_t blocks) const;

private:
    std::vector<double> seconds_;
};

// Process time over signal time: below 1 the effect keeps up with real time.
double RealTimeFactor(double processSeconds, double signalSeconds);

// The --stats lines for a summary (without the bracket counters).
std::string FormatTimingLines(const ProcessTimings::Summary& summary, int blockLength,
                              int sampleRate);
