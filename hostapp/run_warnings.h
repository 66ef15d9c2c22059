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
    std::uint64_t inputFrames = 0;
};

enum class RunWarning {
    SKIPPED_BLOCKS,     // the block length is not a multiple of the decimation factor
    NO_REFRESH,         // the input ends before the first refresh of the chart
    FAPI_LONG_SUBBAND,  // ESPRIT with FAPI on subband blocks its tracker cannot follow
};

struct Warning {
    RunWarning kind;
    std::string text;  // one line, without the program's prefix
};

// The warnings that hold for the settings as the catalogue has them. NO_REFRESH depends on the
// refresh time that Start settles, so it is checked only with atStart. A property this effect does
// not declare turns its check off.
std::vector<Warning> CheckRun(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                              bool atStart);

// The longest subband block the FAPI tracker follows: its condition test resets the tracker
// whenever 0.99^n, the weight its forgetting factor leaves the oldest sample of a block, falls
// below 0.01, and 0.99^458 is the last power at or above it.
inline constexpr int FAPI_LONGEST_SUBBAND_BLOCK = 458;
