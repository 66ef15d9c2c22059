#include "hostapp/process_stats.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

ProcessTimings::Summary ProcessTimings::Summarise(std::size_t blocks) const {
    Summary summary;
    blocks = std::min(blocks, seconds_.size());
    summary.blocks = blocks;
    if (blocks == 0) return summary;
    std::vector<double> sorted(seconds_.begin(), seconds_.begin() + static_cast<long>(blocks));
    std::sort(sorted.begin(), sorted.end());
    summary.minimum = sorted.front();
    summary.maximum = sorted.back();
    summary.median =
        blocks % 2 == 1 ? sorted[blocks / 2] : 0.5 * (sorted[blocks / 2 - 1] + sorted[blocks / 2]);
    summary.total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    return summary;
}

double RealTimeFactor(double processSeconds, double signalSeconds) {
    return signalSeconds > 0.0 ? processSeconds / signalSeconds : 0.0;
}

std::string FormatTimingLines(const ProcessTimings::Summary& summary, int blockLength,
                              int sampleRate) {
    const double signalSeconds =
        sampleRate > 0 ? static_cast<double>(summary.blocks) * blockLength / sampleRate : 0.0;
    const double factor = RealTimeFactor(summary.total, signalSeconds);
    char text[512];
    std::snprintf(
        text, sizeof text,
        "blocks: %zu of %d samples at %d Hz (%.3f s of signal)\n"
        "Process time per block: min %.3f ms, median %.3f ms, max %.3f ms\n"
        "real-time factor: %.4f (Process time %.3f s / signal time %.3f s; %.1f times real-time "
        "speed)\n",
        summary.blocks, blockLength, sampleRate, signalSeconds, summary.minimum * 1e3,
        summary.median * 1e3, summary.maximum * 1e3, factor, summary.total, signalSeconds,
        factor > 0.0 ? 1.0 / factor : 0.0);
    return text;
}
