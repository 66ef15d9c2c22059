#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/property_catalogue.h"

// Runs that the effect accepts but that show an empty or wrong chart: the host reads the settings
// back from the effect and says so before the work is done, instead of exiting 0 without a word.

// The stream the host feeds, as the effect sees it.
struct FeedConditions {
    int blockLength = 0;
    int sampleRate = 0;
    std::uint64_t inputFrames = 0;  // the input's length as announced (a file's header)
    std::uint64_t framesDone = 0;   // input samples fed when the check is made (0 at the start)

    // The blocks that many input samples fill, the last one padded with zeros.
    std::uint64_t BlocksOf(std::uint64_t frames) const {
        if (blockLength < 1) return 0;
        const auto length = static_cast<std::uint64_t>(blockLength);
        return frames / length + (frames % length != 0 ? 1 : 0);
    }
    std::uint64_t Blocks() const { return BlocksOf(inputFrames); }
};

enum class RunWarning {
    SKIPPED_BLOCKS,      // the block length is not a multiple of the decimation factor
    OVERSIZED_BUFFERS,   // a work buffer beyond the effect's size limit: every block is skipped
    NO_REFRESH,          // the input ends before the first refresh of the chart
    FAPI_LONG_SUBBAND,   // ESPRIT with FAPI on subband blocks its tracker cannot follow
    NO_LINES,            // ESPRIT or PRONY with K 1: one real pole, which draws no line
    MUSIC_SHORT_BLOCKS,  // MUSIC with M above n: no snapshot, the estimator writes nothing
    MUSIC_LOW_RANK,      // MUSIC whose covariance has a lower rank than K needs
    FROZEN_AVERAGE,      // a smoothing that keeps the smoothed spectrum where it is
    TOO_FEW_POINTS,      // a point count that cannot draw a peak
    INPUT_ENDED_EARLY,   // fewer samples arrived than the input announced
};

struct Warning {
    RunWarning kind;
    std::string text;  // one line, without the program's prefix
};

// The warnings that hold for the settings as the catalogue has them. NO_REFRESH depends on the
// refresh time that Start settles, so it is checked only with atStart; after a change while running
// (atStart false) the texts say what the chart shows from then on. Where the effect skips every
// block, only that is said. A property this effect does not declare turns its check off.
std::vector<Warning> CheckRun(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                              bool atStart);

// After the run, with the samples that were really read: an input that ended before the length it
// announced (a pipe whose header promised more) gets INPUT_ENDED_EARLY, saying also when the chart
// therefore never refreshed. Nothing when the input gave what it announced.
std::vector<Warning> CheckInputEnd(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                                   std::uint64_t framesRead);

// The longest subband block the FAPI tracker follows: its condition test resets the tracker
// whenever 0.99^n, the weight its forgetting factor leaves the oldest sample of a block, falls
// below 0.01, and 0.99^458 is the last power at or above it.
inline constexpr int FAPI_LONGEST_SUBBAND_BLOCK = 458;

// The most bytes the effect gives one work buffer: settings that need a larger one leave its
// buffer group unallocated, and the effect then skips every block.
inline constexpr std::int64_t EFFECT_WORK_BUFFER_LIMIT_BYTES = std::int64_t{256} << 20;

// The share of a steady spectrum that the smoothed spectrum must at least reach within the rest of
// the input; below it the chart stays (nearly) where it is.
inline constexpr double LEAST_SMOOTHED_SHARE = 0.01;
