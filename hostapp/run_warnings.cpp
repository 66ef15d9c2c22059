#include "hostapp/run_warnings.h"

#include <cmath>
#include <sstream>

namespace {

// The effect's own names of the properties the checks read.
constexpr const char* DECIMATION_FACTOR = "Decimator Factor";
constexpr const char* ESTIMATOR = "Specral Estimation";
constexpr const char* TRACKER = "Subspace Tracker Algorithm";
constexpr const char* REFRESH_TIME = "Refresh Time [sec]";

// The largest decimation factor the effect takes.
constexpr int LARGEST_DECIMATION_FACTOR = 256;

std::string ChoiceLabel(const PropertyCatalogue& catalogue, const char* name) {
    const HostProperty* property = catalogue.Find(name);
    return property != nullptr ? FormatPropertyValue(*property) : std::string();
}

void CheckSkippedBlocks(int decimation, const FeedConditions& feed,
                        std::vector<Warning>& warnings) {
    if (decimation < 1 || feed.blockLength % decimation == 0) return;
    std::ostringstream text;
    text << "blocks of " << feed.blockLength << " samples are not a multiple of the decimation "
         << "factor " << decimation << ": the effect skips every block and the chart stays empty "
         << "(give --block-length a multiple of " << decimation << ")";
    warnings.push_back({RunWarning::SKIPPED_BLOCKS, text.str()});
}

void CheckFapiSubband(const PropertyCatalogue& catalogue, int decimation,
                      const FeedConditions& feed, std::vector<Warning>& warnings) {
    if (decimation < 1 || ChoiceLabel(catalogue, ESTIMATOR) != "ESPRIT" ||
        ChoiceLabel(catalogue, TRACKER) != "FAPI")
        return;
    const int subbandLength = feed.blockLength / decimation;
    if (subbandLength <= FAPI_LONGEST_SUBBAND_BLOCK) return;
    int enough = decimation;
    while (enough < LARGEST_DECIMATION_FACTOR &&
           feed.blockLength / enough > FAPI_LONGEST_SUBBAND_BLOCK)
        enough *= 2;
    std::ostringstream text;
    text << "ESPRIT with the FAPI tracker cannot follow subband blocks of " << subbandLength
         << " samples (it follows at most " << FAPI_LONGEST_SUBBAND_BLOCK
         << "): it resets on most samples and its lines scatter or vanish; choose \"" << TRACKER
         << "=NP1\"";
    if (feed.blockLength / enough <= FAPI_LONGEST_SUBBAND_BLOCK)
        text << " or a \"" << DECIMATION_FACTOR << "\" of at least " << enough;
    warnings.push_back({RunWarning::FAPI_LONG_SUBBAND, text.str()});
}

// Whether the chart refreshes within `blocks` blocks. The sum is made as the effect makes it where
// the product is too close to the refresh time to tell; far from it the product decides.
bool RefreshesWithin(std::uint64_t blocks, double blockSeconds, double refreshTime) {
    constexpr std::uint64_t LONGEST_SUM = 10000000;
    const double product = static_cast<double>(blocks) * blockSeconds;
    if (blocks > LONGEST_SUM || std::abs(product - refreshTime) > 1e-6 * refreshTime)
        return product > refreshTime;
    double elapsed = 0.0;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        elapsed += blockSeconds;
        if (elapsed > refreshTime) return true;
    }
    return false;
}

void CheckRefresh(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                  std::vector<Warning>& warnings) {
    const HostProperty* property = catalogue.Find(REFRESH_TIME);
    const std::optional<double> refreshTime =
        property != nullptr ? DoubleValue(*property) : std::nullopt;
    if (!refreshTime || feed.blockLength < 1 || feed.sampleRate < 1) return;
    // The effect counts block time, the zeros of the last block included, adding one block's
    // duration per block, and refreshes the chart once that sum exceeds the refresh time.
    const std::uint64_t blocks =
        (feed.inputFrames + static_cast<std::uint64_t>(feed.blockLength) - 1) /
        static_cast<std::uint64_t>(feed.blockLength);
    const double blockSeconds = static_cast<double>(feed.blockLength) / feed.sampleRate;
    if (RefreshesWithin(blocks, blockSeconds, *refreshTime)) return;
    std::ostringstream text;
    text << "the input lasts " << static_cast<double>(feed.inputFrames) / feed.sampleRate << " s ("
         << blocks << (blocks == 1 ? " block" : " blocks") << " of " << blockSeconds
         << " s), not longer than the refresh time of " << *refreshTime
         << " s: the chart never refreshes and the picture shows no spectrum";
    warnings.push_back({RunWarning::NO_REFRESH, text.str()});
}

}  // namespace

std::vector<Warning> CheckRun(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                              bool atStart) {
    std::vector<Warning> warnings;
    const HostProperty* factor = catalogue.Find(DECIMATION_FACTOR);
    const int decimation = factor != nullptr ? IntValue(*factor).value_or(0) : 0;
    CheckSkippedBlocks(decimation, feed, warnings);
    CheckFapiSubband(catalogue, decimation, feed, warnings);
    if (atStart) CheckRefresh(catalogue, feed, warnings);
    return warnings;
}
