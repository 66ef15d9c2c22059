/*
 * Collects block durations as they come and turns them into the text of a timing report. Recording
 * updates the exact extremes and total and adds the duration to a logarithmic histogram of counts
 * and sums. The median is worked out only when a summary is asked for, by walking that histogram.
 * Nothing here locks, so recording and summarising must not overlap.
 */
#include "hostapp/process_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Bins from 10 ns to about 1e5 s: a day-long Process call still lands in a bin of its own.
constexpr std::size_t BIN_COUNT = 6000;

}  // namespace

ProcessTimings::ProcessTimings() : counts_(BIN_COUNT, 0), sums_(BIN_COUNT, 0.0) {}

std::size_t ProcessTimings::BinOf(double seconds) const {
    // Written as a negation so that NaN lands in bin 0 along with zero and negative durations; the
    // logarithm below needs a ratio above 1. For example 1 ms is 1e5 times the lowest duration,
    // and ln(1e5) / ln(1.005) is about 2308.3, so bin 2308.
    if (!(seconds > LOWEST_SECONDS)) return 0;
    const double bin = std::log(seconds / LOWEST_SECONDS) / std::log(BIN_RATIO);
    return std::min(static_cast<std::size_t>(bin), BIN_COUNT - 1);
}

void ProcessTimings::Record(double seconds) {
    // The first duration must set both extremes, or the initial 0 would stay the minimum for good.
    if (summary_.blocks == 0) {
        summary_.minimum = summary_.maximum = seconds;
    } else {
        summary_.minimum = std::min(summary_.minimum, seconds);
        summary_.maximum = std::max(summary_.maximum, seconds);
    }
    ++summary_.blocks;
    summary_.total += seconds;
    const std::size_t bin = BinOf(seconds);
    ++counts_[bin];
    sums_[bin] += seconds;
}

double ProcessTimings::ValueOfRank(std::size_t rank) const {
    std::uint64_t below = 0;
    for (std::size_t bin = 0; bin < BIN_COUNT; ++bin) {
        below += counts_[bin];
        // The running count first exceeds the rank in a bin that has entries, so the divisor is
        // never 0. With 3 durations in one bin and 2 in the next used one, ranks 0 to 2 take the
        // first mean and ranks 3 and 4 the second.
        if (rank < below) return sums_[bin] / static_cast<double>(counts_[bin]);
    }
    return summary_.maximum;
}

ProcessTimings::Summary ProcessTimings::Summarise() const {
    Summary summary = summary_;
    if (summary.blocks == 0) return summary;
    const std::size_t blocks = summary.blocks;
    // The mean of the two middle durations for an even count.
    const double median = blocks % 2 == 1
                              ? ValueOfRank(blocks / 2)
                              : 0.5 * (ValueOfRank(blocks / 2 - 1) + ValueOfRank(blocks / 2));
    // A bin's mean comes from a rounded sum, so it can fall a hair outside the recorded extremes.
    summary.median = std::clamp(median, summary.minimum, summary.maximum);
    return summary;
}

double RealTimeFactor(double processSeconds, double signalSeconds) {
    return signalSeconds > 0.0 ? processSeconds / signalSeconds : 0.0;
}

std::string FormatTimingLines(const ProcessTimings::Summary& summary, int blockLength,
                              int sampleRate, std::uint64_t inputFrames) {
    const double signalSeconds =
        sampleRate > 0 ? static_cast<double>(inputFrames) / sampleRate : 0.0;
    const double factor = RealTimeFactor(summary.total, signalSeconds);
    char text[768];
    int written = std::snprintf(
        text, sizeof text,
        "blocks: %zu of %d samples at %d Hz (%.3f s of signal)\n"
        "Process time per block: min %.3f ms, median %.3f ms, max %.3f ms\n"
        "real-time factor: %.4f (Process time %.3f s / signal time %.3f s; %.1f times real-time "
        "speed)\n",
        summary.blocks, blockLength, sampleRate, signalSeconds, summary.minimum * 1e3,
        summary.median * 1e3, summary.maximum * 1e3, factor, summary.total, signalSeconds,
        factor > 0.0 ? 1.0 / factor : 0.0);
    // snprintf returns the length the full text needs, so the extra line is appended, over the
    // terminator, only when the first text fitted.
    if (factor > 1.0 && written > 0 && static_cast<std::size_t>(written) < sizeof text)
        std::snprintf(text + written, sizeof text - static_cast<std::size_t>(written),
                      "slower than real time: each second of signal took %.2f s of Process "
                      "time; a live input would fall behind\n",
                      factor);
    return text;
}
