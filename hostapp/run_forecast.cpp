/*
 * Turns successive progress readings into at most two lines of text: one while the first block
 * still runs, one once a pace is known. The first reading with finished blocks becomes the
 * baseline for later ones, so readings must come in order of progress: the block difference is
 * unsigned.
 */
#include "hostapp/run_forecast.h"

#include <cstdio>

std::string RunForecast::Observe(std::uint64_t blocksDone, double elapsedSeconds) {
    if (estimated_ || blocksDone >= totalBlocks_) return {};
    const std::string run =
        "the run of " + std::to_string(totalBlocks_) + (totalBlocks_ == 1 ? " block" : " blocks");
    if (blocksDone == 0) {
        if (long_ || !(elapsedSeconds > LONG_RUN_SECONDS)) return {};
        long_ = true;
        return "the first block is still running after " + FormatDuration(elapsedSeconds) + ": " +
               run + " may take " +
               FormatDuration(elapsedSeconds * static_cast<double>(totalBlocks_)) + " or more";
    }
    if (firstBlocks_ == 0) {
        firstBlocks_ = blocksDone;
        firstSeconds_ = elapsedSeconds;
        return {};
    }
    const std::uint64_t laterBlocks = blocksDone - firstBlocks_;
    const double laterSeconds = elapsedSeconds - firstSeconds_;
    if (laterBlocks < FEW_BLOCKS && laterSeconds < SETTLED_SECONDS) return {};
    const double perBlock = laterBlocks > 0 ? laterSeconds / static_cast<double>(laterBlocks)
                                            : firstSeconds_ / static_cast<double>(firstBlocks_);
    // With 100 blocks, one done at 2 s and five at 2.4 s, the pace is 0.1 s and the projection 2 +
    // 0.1 * 99 = 11.9 s.
    const double projected =
        firstSeconds_ + perBlock * static_cast<double>(totalBlocks_ - firstBlocks_);
    // Returning with estimated_ unset lets later calls project again, so a run that slows down is
    // still caught.
    if (!(projected > LONG_RUN_SECONDS)) return {};
    long_ = true;
    estimated_ = true;
    return "one block takes about " + FormatDuration(perBlock) + " here: " + run +
           " will take about " + FormatDuration(projected);
}

std::string FormatDuration(double seconds) {
    char text[32];
    if (seconds < 10.0) {
        std::snprintf(text, sizeof text, "%.2g s", seconds);
    } else if (seconds < 100.0) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds < 6000.0) {
        // Minutes last up to 100: 5400 s reads "90 min", 6000 s "1.7 h".
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f h", seconds / 3600.0);
    }
    return text;
}
