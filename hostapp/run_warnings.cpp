#include "hostapp/run_warnings.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>

namespace {

// The effect's own names of the properties the checks read.
constexpr const char* DECIMATION_FACTOR = "Decimator Factor";
constexpr const char* ESTIMATOR = "Specral Estimation";
constexpr const char* TRACKER = "Subspace Tracker Algorithm";
constexpr const char* REFRESH_TIME = "Refresh Time [sec]";
constexpr const char* MATRIX_ORDER = "Autocorrelation Matrix Order (M)";
constexpr const char* SINUSOID_COUNT = "Estimated Complex Sinusoids (K)";
constexpr const char* POINT_COUNT = "Frequency Resolution [sample]";
constexpr const char* SMOOTHING = "Smoothing";
constexpr const char* DECIMATE_INFO = "Info Decimate Domain";
// The words of the information text before the subband block length.
constexpr const char* SUBBAND_LENGTH_WORDS = "Decimate Len Signal ";

// The largest decimation factor the effect takes.
constexpr int LARGEST_DECIMATION_FACTOR = 256;

// The fewest points of a chart that can show a peak: one point higher than both its neighbours.
constexpr int FEWEST_PEAK_POINTS = 3;

std::string ChoiceLabel(const PropertyCatalogue& catalogue, const char* name) {
    const HostProperty* property = catalogue.Find(name);
    return property != nullptr ? FormatPropertyValue(*property) : std::string();
}

std::optional<int> IntOf(const PropertyCatalogue& catalogue, const char* name) {
    const HostProperty* property = catalogue.Find(name);
    return property != nullptr ? IntValue(*property) : std::nullopt;
}

std::optional<double> DoubleOf(const PropertyCatalogue& catalogue, const char* name) {
    const HostProperty* property = catalogue.Find(name);
    return property != nullptr ? DoubleValue(*property) : std::nullopt;
}

// The subband block length n as the effect reports it in its information text; where the text
// does not say, the block length over the decimation factor, as the effect computes it.
int SubbandLength(const PropertyCatalogue& catalogue, int decimation, const FeedConditions& feed) {
    if (const HostProperty* info = catalogue.Find(DECIMATE_INFO)) {
        const std::string text = PropertyText(*info);
        const std::size_t at = text.find(SUBBAND_LENGTH_WORDS);
        if (at != std::string::npos) {
            std::istringstream number(
                text.substr(at + std::char_traits<char>::length(SUBBAND_LENGTH_WORDS)));
            int n = 0;
            if (number >> n) return n;
        }
    }
    return decimation > 0 ? feed.blockLength / decimation : 0;
}

// What the chart shows when nothing new reaches it: at the start it stays empty; after a change
// while running it keeps or clears what it showed, and nothing new comes.
std::string NothingNew(bool atStart) {
    return atStart ? "the chart stays empty" : "the chart shows no new spectrum";
}

std::string SkipsEveryBlock(bool atStart) {
    return atStart ? "the effect skips every block and the chart stays empty"
                   : "the effect skips every block from now on and the chart shows no new spectrum";
}

// How to get subband blocks of at least `shortest` samples: a longer host block, or a smaller
// decimation factor where the block length allows one.
std::string LongerSubbandBlocks(int shortest, int decimation, const FeedConditions& feed) {
    std::ostringstream text;
    text << "give --block-length at least " << static_cast<std::int64_t>(shortest) * decimation;
    int factor = decimation / 2;
    while (factor >= 1 && feed.blockLength / factor < shortest) factor /= 2;
    if (factor >= 1) text << " or a \"" << DECIMATION_FACTOR << "\" of at most " << factor;
    return text.str();
}

void CheckSkippedBlocks(int decimation, const FeedConditions& feed, bool atStart,
                        std::vector<Warning>& warnings) {
    if (decimation < 1 || feed.blockLength % decimation == 0) return;
    std::ostringstream text;
    text << "blocks of " << feed.blockLength << " samples are not a multiple of the decimation "
         << "factor " << decimation << ": " << SkipsEveryBlock(atStart)
         << " (give --block-length a multiple of " << decimation << ")";
    warnings.push_back({RunWarning::SKIPPED_BLOCKS, text.str()});
}

std::string SizeText(double bytes) {
    std::ostringstream text;
    text << std::setprecision(3);
    if (bytes >= 1073741824.0) {
        text << bytes / 1073741824.0 << " GiB";
    } else {
        text << bytes / 1048576.0 << " MiB";
    }
    return text.str();
}

// One work buffer of the effect, sized from the settings as the effect sizes it.
struct BufferNeed {
    std::string what;  // the buffer and its shape, e.g. "steering matrix of N x M = 2048 x 10"
    std::int64_t count = 0;
    int elementBytes = 0;
    std::string remedy;
    double Bytes() const { return static_cast<double>(count) * elementBytes; }
};

// The largest buffers the effect allocates for the current estimator (those that grow as products
// of the settings, and the spectrum), largest first.
std::vector<BufferNeed> LargestBuffers(const std::string& estimator, std::int64_t M, std::int64_t K,
                                       std::int64_t N, std::int64_t n) {
    constexpr int DOUBLE_BYTES = 8;
    constexpr int COMPLEX_BYTES = 16;
    auto shape = [](const char* name, const char* symbols, std::int64_t rows, std::int64_t columns,
                    bool complex) {
        return std::string(name) + " of " + symbols + " = " + std::to_string(rows) + " x " +
               std::to_string(columns) + (complex ? " complex values" : " values");
    };
    const std::string lowerM = std::string("lower \"") + MATRIX_ORDER + "\"";
    const std::string lowerN = std::string("lower \"") + POINT_COUNT + "\"";
    const std::string lowerBoth =
        std::string("lower \"") + POINT_COUNT + "\" or \"" + MATRIX_ORDER + "\"";
    const std::string shorter = std::string("shorter subband blocks: a larger \"") +
                                DECIMATION_FACTOR + "\" or a smaller --block-length";
    std::vector<BufferNeed> needs = {
        {"spectrum of 2N = " + std::to_string(2 * N) + " values", 2 * N, DOUBLE_BYTES, lowerN}};
    if (estimator == "MUSIC") {
        needs.push_back(
            {shape("covariance matrix", "M x M", M, M, false), M * M, DOUBLE_BYTES, lowerM});
        needs.push_back({shape("noise subspace", "M x (M - K)", M, M - K, true), M * (M - K),
                         COMPLEX_BYTES, lowerM});
        needs.push_back(
            {shape("steering matrix", "N x M", N, M, true), N * M, COMPLEX_BYTES, lowerBoth});
        needs.push_back({shape("projection", "(M - K) x N", M - K, N, true), (M - K) * N,
                         COMPLEX_BYTES, lowerBoth});
    } else if (estimator == "ESPRIT") {
        needs.push_back({shape("data window", "n x n", n, n, false), n * n, DOUBLE_BYTES, shorter});
        needs.push_back({"tracker workspace of max(n x n, 2K(n - 1), 2K x K) = " +
                             std::to_string(std::max({n * n, 2 * K * (n - 1), 2 * K * K})) +
                             " values",
                         std::max({n * n, 2 * K * (n - 1), 2 * K * K}), DOUBLE_BYTES, shorter});
    } else if (estimator == "PRONY") {
        needs.push_back({shape("Vandermonde matrix", "n x (K + 1)", n, K + 1, true), n * (K + 1),
                         COMPLEX_BYTES, shorter});
        needs.push_back({"compressed window of max(K n, (n - K) K) = " +
                             std::to_string(std::max(K * n, (n - K) * K)) + " values",
                         std::max(K * n, (n - K) * K), DOUBLE_BYTES, shorter});
    }
    std::stable_sort(needs.begin(), needs.end(), [](const BufferNeed& a, const BufferNeed& b) {
        return a.Bytes() > b.Bytes();
    });
    return needs;
}

void CheckBufferSizes(const PropertyCatalogue& catalogue, int n, bool atStart,
                      std::vector<Warning>& warnings) {
    const std::optional<int> M = IntOf(catalogue, MATRIX_ORDER);
    const std::optional<int> K = IntOf(catalogue, SINUSOID_COUNT);
    const std::optional<int> N = IntOf(catalogue, POINT_COUNT);
    if (!M || !K || !N) return;
    const std::vector<BufferNeed> needs =
        LargestBuffers(ChoiceLabel(catalogue, ESTIMATOR), *M, *K, *N, n);
    const BufferNeed& largest = needs.front();
    if (largest.Bytes() <= static_cast<double>(EFFECT_WORK_BUFFER_LIMIT_BYTES)) return;
    const std::string limit = SizeText(static_cast<double>(EFFECT_WORK_BUFFER_LIMIT_BYTES));
    std::string need = SizeText(largest.Bytes());
    // Just over the limit, the rounded sizes read the same: the exact one tells them apart.
    if (need == limit) need = std::to_string(largest.count * largest.elementBytes) + " bytes";
    std::ostringstream text;
    text << "the effect's work buffers for these settings exceed its limit of " << limit
         << " per buffer (the " << largest.what << " would take " << need
         << "): " << SkipsEveryBlock(atStart) << " (" << largest.remedy << ")";
    warnings.push_back({RunWarning::OVERSIZED_BUFFERS, text.str()});
}

void CheckFapiSubband(const PropertyCatalogue& catalogue, int decimation, int n,
                      const FeedConditions& feed, std::vector<Warning>& warnings) {
    if (decimation < 1 || ChoiceLabel(catalogue, ESTIMATOR) != "ESPRIT" ||
        ChoiceLabel(catalogue, TRACKER) != "FAPI")
        return;
    if (n <= FAPI_LONGEST_SUBBAND_BLOCK) return;
    int enough = decimation;
    while (enough < LARGEST_DECIMATION_FACTOR &&
           feed.blockLength / enough > FAPI_LONGEST_SUBBAND_BLOCK)
        enough *= 2;
    std::ostringstream text;
    text << "ESPRIT with the FAPI tracker cannot follow subband blocks of " << n
         << " samples (it follows at most " << FAPI_LONGEST_SUBBAND_BLOCK
         << "): it resets on most samples and its lines scatter or vanish; choose \"" << TRACKER
         << "=NP1\"";
    if (feed.blockLength / enough <= FAPI_LONGEST_SUBBAND_BLOCK)
        text << " or a \"" << DECIMATION_FACTOR << "\" of at least " << enough;
    warnings.push_back({RunWarning::FAPI_LONG_SUBBAND, text.str()});
}

// ESPRIT and PRONY work with real matrices: with K 1 their one pole is real, at 0 Hz or at the
// band's upper edge, where no line is drawn. K 1 is all that subband blocks shorter than 3 (ESPRIT,
// K <= n - 1) or 4 samples (PRONY, K <= n / 2) leave room for.
void CheckLineEstimators(const std::string& estimator, int K, int n, int decimation,
                         const FeedConditions& feed, bool atStart, std::vector<Warning>& warnings) {
    if (K > 1) return;
    const bool esprit = estimator == "ESPRIT";
    const int room = esprit ? n - 1 : n / 2;
    const int shortest = esprit ? 3 : 4;
    std::ostringstream text;
    if (room <= 1) {
        text << "subband blocks of " << n << (n == 1 ? " sample" : " samples") << " (blocks of "
             << feed.blockLength << " over the decimation factor " << decimation << ") leave "
             << estimator << " room for \"" << SINUSOID_COUNT << "\" 1 only, one real pole, "
             << "which draws no line: " << NothingNew(atStart) << " (" << estimator
             << " needs subband blocks of at least " << shortest
             << " samples: " << LongerSubbandBlocks(shortest, decimation, feed) << ")";
    } else {
        text << estimator << " with \"" << SINUSOID_COUNT << "\" 1 finds one real pole, which "
             << "draws no line: " << NothingNew(atStart) << " (a tone takes two: set it to 2 or "
             << "more)";
    }
    warnings.push_back({RunWarning::NO_LINES, text.str()});
}

// MUSIC has n - M + 1 snapshots of M samples, forward and backward: none when M > n, and a
// covariance of rank at most 2(n - M + 1), which must reach K for the noise subspace to be
// orthogonal to the tones. Both hold for M from K + 1 to n + 1 - ceil(K / 2).
void CheckMusic(int M, int K, int n, int decimation, const FeedConditions& feed, bool atStart,
                std::vector<Warning>& warnings) {
    const std::int64_t highest = static_cast<std::int64_t>(n) + 1 - (K + 1) / 2;
    const bool orderFits = K + 1 <= highest;
    const std::string remedy = orderFits ? "lower \"" + std::string(MATRIX_ORDER) +
                                               "\" to at most " + std::to_string(highest)
                                         : LongerSubbandBlocks(K + (K + 1) / 2, decimation, feed) +
                                               ", or lower \"" + SINUSOID_COUNT + "\"";
    std::ostringstream text;
    if (M > n) {
        text << "MUSIC with \"" << MATRIX_ORDER << "\" " << M << " needs subband blocks of at "
             << "least " << M << " samples and these hold " << n << ": it writes no spectrum and "
             << NothingNew(atStart) << " (" << remedy << ")";
        warnings.push_back({RunWarning::MUSIC_SHORT_BLOCKS, text.str()});
    } else if (2 * (static_cast<std::int64_t>(n) - M + 1) < K) {
        text << "MUSIC with \"" << MATRIX_ORDER << "\" " << M << " on subband blocks of " << n
             << " samples has a covariance of rank at most 2(n - M + 1) = " << 2 * (n - M + 1)
             << ", below \"" << SINUSOID_COUNT << "\" " << K << ": the noise subspace it finds "
             << "is not orthogonal to the tones, and peaks can be missing or misplaced (" << remedy
             << ")";
        warnings.push_back({RunWarning::MUSIC_LOW_RANK, text.str()});
    }
}

void CheckEstimator(const PropertyCatalogue& catalogue, int decimation, int n,
                    const FeedConditions& feed, bool atStart, std::vector<Warning>& warnings) {
    const std::string estimator = ChoiceLabel(catalogue, ESTIMATOR);
    const std::optional<int> K = IntOf(catalogue, SINUSOID_COUNT);
    if (!K || decimation < 1) return;
    if (estimator == "ESPRIT" || estimator == "PRONY")
        CheckLineEstimators(estimator, *K, n, decimation, feed, atStart, warnings);
    const std::optional<int> M = IntOf(catalogue, MATRIX_ORDER);
    if (estimator == "MUSIC" && M) CheckMusic(*M, *K, n, decimation, feed, atStart, warnings);
}

void CheckPointCount(const PropertyCatalogue& catalogue, std::vector<Warning>& warnings) {
    const std::optional<int> N = IntOf(catalogue, POINT_COUNT);
    if (!N || *N >= FEWEST_PEAK_POINTS) return;
    std::ostringstream text;
    text << "\"" << POINT_COUNT << "\" " << *N << " gives a chart of " << *N
         << (*N == 1 ? " point" : " points") << ": "
         << (*N == 2 ? "one straight segment, which cannot show a peak"
                     : "no curve, and the chart shows no spectrum")
         << " (give it at least " << FEWEST_PEAK_POINTS << ", e.g. 2048)";
    warnings.push_back({RunWarning::TOO_FEW_POINTS, text.str()});
}

// Each block the smoothed spectrum moves by (1 - a) towards the estimate: after b blocks it holds
// 1 - a^b of a steady one.
void CheckSmoothing(const PropertyCatalogue& catalogue, const FeedConditions& feed, bool atStart,
                    std::vector<Warning>& warnings) {
    const std::optional<double> smoothing = DoubleOf(catalogue, SMOOTHING);
    if (!smoothing || feed.blockLength < 1 || feed.framesDone >= feed.inputFrames) return;
    const std::uint64_t blocks = feed.BlocksOf(feed.inputFrames - feed.framesDone);
    const double share =
        *smoothing >= 1.0 ? 0.0 : 1.0 - std::pow(*smoothing, static_cast<double>(blocks));
    if (!(share < LEAST_SMOOTHED_SHARE)) return;
    std::ostringstream text;
    if (*smoothing >= 1.0) {
        text << "\"" << SMOOTHING << "\" " << *smoothing << " keeps the smoothed spectrum where "
             << (atStart ? "it starts" : "it is") << ", whatever the estimator finds: "
             << (atStart ? "the chart stays flat at zero" : "the chart shows no new spectrum");
    } else {
        text << "with \"" << SMOOTHING << "\" " << *smoothing << " the smoothed spectrum "
             << "reaches at most " << std::setprecision(2) << share * 100.0
             << " % of the estimate within the " << (atStart ? "" : "remaining ") << blocks
             << (blocks == 1 ? " block" : " blocks") << " of the input: "
             << (atStart ? "the chart stays near zero"
                         : "the chart hardly "
                           "changes");
    }
    text << " (give \"" << SMOOTHING << "\" a lower value, e.g. 0.9)";
    warnings.push_back({RunWarning::FROZEN_AVERAGE, text.str()});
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

// The refresh time when the chart never refreshes within `frames` input samples, else null. The
// effect counts block time, the zeros of the last block included, adding one block's duration per
// block, and refreshes the chart once that sum exceeds the refresh time.
std::optional<double> RefreshNeverComes(const PropertyCatalogue& catalogue,
                                        const FeedConditions& feed, std::uint64_t frames) {
    const std::optional<double> refreshTime = DoubleOf(catalogue, REFRESH_TIME);
    if (!refreshTime || feed.blockLength < 1 || feed.sampleRate < 1) return std::nullopt;
    const double blockSeconds = static_cast<double>(feed.blockLength) / feed.sampleRate;
    if (RefreshesWithin(feed.BlocksOf(frames), blockSeconds, *refreshTime)) return std::nullopt;
    return refreshTime;
}

// "B blocks of S s" for the input's frames.
std::string BlockCount(const FeedConditions& feed, std::uint64_t frames) {
    const std::uint64_t blocks = feed.BlocksOf(frames);
    std::ostringstream text;
    text << blocks << (blocks == 1 ? " block" : " blocks") << " of "
         << static_cast<double>(feed.blockLength) / feed.sampleRate << " s";
    return text.str();
}

void CheckRefresh(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                  std::vector<Warning>& warnings) {
    const std::optional<double> refreshTime = RefreshNeverComes(catalogue, feed, feed.inputFrames);
    if (!refreshTime) return;
    std::ostringstream text;
    text << "the input lasts " << static_cast<double>(feed.inputFrames) / feed.sampleRate << " s ("
         << BlockCount(feed, feed.inputFrames) << "), not longer than the refresh time of "
         << *refreshTime << " s: the chart never refreshes and the picture shows no spectrum";
    warnings.push_back({RunWarning::NO_REFRESH, text.str()});
}

}  // namespace

std::vector<Warning> CheckRun(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                              bool atStart) {
    std::vector<Warning> warnings;
    const std::optional<int> factor = IntOf(catalogue, DECIMATION_FACTOR);
    const int decimation = factor.value_or(0);
    CheckSkippedBlocks(decimation, feed, atStart, warnings);
    if (!warnings.empty()) return warnings;
    const int n = SubbandLength(catalogue, decimation, feed);
    CheckBufferSizes(catalogue, n, atStart, warnings);
    if (!warnings.empty()) return warnings;
    CheckFapiSubband(catalogue, decimation, n, feed, warnings);
    if (atStart) CheckRefresh(catalogue, feed, warnings);
    CheckEstimator(catalogue, decimation, n, feed, atStart, warnings);
    CheckPointCount(catalogue, warnings);
    CheckSmoothing(catalogue, feed, atStart, warnings);
    return warnings;
}

std::vector<Warning> CheckInputEnd(const PropertyCatalogue& catalogue, const FeedConditions& feed,
                                   std::uint64_t framesRead) {
    if (framesRead >= feed.inputFrames || feed.sampleRate < 1 || feed.blockLength < 1) return {};
    std::ostringstream text;
    text << "the input ended after " << static_cast<double>(framesRead) / feed.sampleRate << " s ("
         << BlockCount(feed, framesRead) << "), before the "
         << static_cast<double>(feed.inputFrames) / feed.sampleRate << " s it announced";
    if (const std::optional<double> refreshTime = RefreshNeverComes(catalogue, feed, framesRead))
        text << ", and not after the refresh time of " << *refreshTime
             << " s: the chart never refreshed and the picture shows no spectrum";
    return {{RunWarning::INPUT_ENDED_EARLY, text.str()}};
}
