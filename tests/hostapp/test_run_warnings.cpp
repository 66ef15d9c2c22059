#include <gtest/gtest.h>

#include <cstring>

#include "hostapp/run_warnings.h"

namespace {

template <typename T>
HostProperty Declared(const char* name, int32_t type, T value,
                      std::vector<PropertyChoice> choices = {}) {
    HostProperty property;
    property.name = name;
    property.type = type;
    property.valueSize = sizeof(T);
    property.choices = std::move(choices);
    property.value.resize(sizeof(T));
    std::memcpy(property.value.data(), &value, sizeof(T));
    return property;
}

HostProperty DeclaredText(const char* name, const std::string& text) {
    HostProperty property;
    property.name = name;
    property.type = PROPERTY_TEXT;
    property.valueSize = 512;
    property.value.assign(text.begin(), text.end());
    property.value.resize(512, 0);
    return property;
}

// The properties the checks read, as the effect declares them, with the defaults a run starts
// with.
struct EffectState {
    int32_t decimation = 32;
    const char* estimator = "MUSIC";
    const char* tracker = "FAPI";
    double refreshTime = 0.1;
    int32_t M = 10;
    int32_t K = 4;
    int32_t N = 2048;
    double smoothing = 0.9;
    std::string info;  // the information text; empty: the property is left out

    PropertyCatalogue Catalogue() const {
        const std::vector<PropertyChoice> estimators = {{"PRONY", 2}, {"ESPRIT", 1}, {"MUSIC", 0}};
        const std::vector<PropertyChoice> trackers = {{"FAPI", 0}, {"NP1", 1}};
        auto valueOf = [](const std::vector<PropertyChoice>& choices, const char* label) {
            for (const PropertyChoice& choice : choices)
                if (choice.label == label) return choice.value;
            return -1;
        };
        PropertyCatalogue catalogue;
        catalogue.Add(Declared("Decimator Factor", PROPERTY_INT, decimation));
        catalogue.Add(Declared("Specral Estimation", PROPERTY_INT, valueOf(estimators, estimator),
                               estimators));
        catalogue.Add(Declared("Subspace Tracker Algorithm", PROPERTY_INT,
                               valueOf(trackers, tracker), trackers));
        catalogue.Add(Declared("Refresh Time [sec]", PROPERTY_DOUBLE, refreshTime));
        catalogue.Add(Declared("Autocorrelation Matrix Order (M)", PROPERTY_INT, M));
        catalogue.Add(Declared("Estimated Complex Sinusoids (K)", PROPERTY_INT, K));
        catalogue.Add(Declared("Frequency Resolution [sample]", PROPERTY_INT, N));
        catalogue.Add(Declared("Smoothing", PROPERTY_DOUBLE, smoothing));
        if (!info.empty()) catalogue.Add(DeclaredText("Info Decimate Domain", info));
        return catalogue;
    }
};

PropertyCatalogue Settings(int32_t decimation, const char* estimator, const char* tracker,
                           double refreshTime) {
    EffectState state;
    state.decimation = decimation;
    state.estimator = estimator;
    state.tracker = tracker;
    state.refreshTime = refreshTime;
    return state.Catalogue();
}

std::vector<RunWarning> Kinds(const std::vector<Warning>& warnings) {
    std::vector<RunWarning> kinds;
    for (const Warning& warning : warnings) kinds.push_back(warning.kind);
    return kinds;
}

// FAPI follows subband blocks of up to 458 samples: 0.99^458 is still at least 0.01, 0.99^459 not.
TEST(RunWarnings, FapiOnLongSubbandBlocksIsWarnedFrom459SamplesOn) {
    struct Case {
        int blockLength;
        int decimation;
        const char* estimator;
        const char* tracker;
        bool warned;
        const char* suggestion;  // part of the text, when warned
    };
    const Case cases[] = {
        {916, 2, "ESPRIT", "FAPI", false, ""},
        {918, 2, "ESPRIT", "FAPI", true, "blocks of 459 samples"},
        {2048, 4, "ESPRIT", "FAPI", true, "\"Decimator Factor\" of at least 8"},
        {2048, 1, "ESPRIT", "FAPI", true, "\"Decimator Factor\" of at least 8"},
        {2048, 4, "ESPRIT", "NP1", false, ""},
        {2048, 4, "MUSIC", "FAPI", false, ""},
        {2048, 4, "PRONY", "FAPI", false, ""},
        // No decimation factor the effect takes makes these blocks short enough: only NP1 is named.
        {1048576, 256, "ESPRIT", "FAPI", true, "choose \"Subspace Tracker Algorithm=NP1\""},
    };
    for (const Case& c : cases) {
        const std::vector<Warning> warnings =
            CheckRun(Settings(c.decimation, c.estimator, c.tracker, 0.1),
                     {c.blockLength, 48000, 48000 * 10}, false);
        const bool warned =
            Kinds(warnings) == std::vector<RunWarning>{RunWarning::FAPI_LONG_SUBBAND};
        EXPECT_EQ(warned, c.warned)
            << c.blockLength << "/" << c.decimation << " " << c.estimator << " " << c.tracker;
        if (c.warned && warned) {
            EXPECT_NE(warnings[0].text.find(c.suggestion), std::string::npos) << warnings[0].text;
        }
    }
    const std::vector<Warning> unreachable =
        CheckRun(Settings(256, "ESPRIT", "FAPI", 0.1), {1048576, 48000, 48000 * 100}, false);
    ASSERT_EQ(unreachable.size(), 1u);
    EXPECT_EQ(unreachable[0].text.find("Decimator Factor"), std::string::npos)
        << unreachable[0].text;
}

// The effect adds one block's duration per block and refreshes once the sum exceeds the refresh
// time; the warning follows the same sum, not the product, where the two round apart.
TEST(RunWarnings, NoRefreshFollowsTheEffectsOwnSumOfBlockTimes) {
    struct Case {
        double refreshTime;
        std::uint64_t frames;  // blocks of 100 samples at 1000 Hz: 0.1 s each
        bool warned;
    };
    const Case cases[] = {
        {0.1, 100, true},    // one block of exactly the refresh time: not more than it
        {0.1, 101, false},   // the second block, mostly zeros, brings the refresh
        {0.6, 600, true},    // 0.1 added six times is 0.6 exactly; 6 x 0.1 would be above
        {1.5, 1500, false},  // 0.1 added fifteen times is above 1.5; 15 x 0.1 is 1.5
        {0.25, 300, false},
    };
    for (const Case& c : cases) {
        const std::vector<Warning> warnings =
            CheckRun(Settings(4, "MUSIC", "FAPI", c.refreshTime), {100, 1000, c.frames}, true);
        EXPECT_EQ(Kinds(warnings) == std::vector<RunWarning>{RunWarning::NO_REFRESH}, c.warned)
            << c.refreshTime << " s, " << c.frames << " samples";
        // Only at the start, when the refresh time is settled.
        EXPECT_TRUE(
            CheckRun(Settings(4, "MUSIC", "FAPI", c.refreshTime), {100, 1000, c.frames}, false)
                .empty());
    }
}

TEST(RunWarnings, BlocksTheEffectSkipsAreWarnedOfWithTheFactorToUse) {
    const std::vector<Warning> skipped =
        CheckRun(Settings(32, "MUSIC", "FAPI", 0.1), {1000, 48000, 96000}, false);
    ASSERT_EQ(Kinds(skipped), std::vector<RunWarning>{RunWarning::SKIPPED_BLOCKS});
    EXPECT_NE(skipped[0].text.find("give --block-length a multiple of 32"), std::string::npos);
    EXPECT_TRUE(CheckRun(Settings(32, "MUSIC", "FAPI", 0.1), {1024, 48000, 96000}, false).empty());
    // An effect without the property is not checked.
    PropertyCatalogue none;
    EXPECT_TRUE(CheckRun(none, {1000, 48000, 96000}, true).empty());
}

// Settings under which the chart stays empty or cannot show the spectrum, each at the edge where
// it begins, read from what the effect reports: the estimator, M, K, N, the smoothing and the
// subband block length of the information text.
TEST(RunWarnings, SettingsThatLeaveTheChartEmptyAreNamedWhereTheyBegin) {
    struct Case {
        const char* name;
        EffectState state;
        FeedConditions feed;
        std::vector<RunWarning> kinds;
        const char* part;  // of the first warning's text
    };
    auto state = [](auto change) {
        EffectState s;
        change(s);
        return s;
    };
    const FeedConditions twoSeconds = {2048, 48000, 96000};
    const std::vector<Case> cases = {
        {"the defaults", {}, twoSeconds, {}, ""},
        // Buffers: 16-byte complex values, at most 256 MiB each.
        {"steering matrix of 65536 x 256 complex values, 256 MiB",
         state([](EffectState& s) { s.decimation = 1, s.M = 256, s.N = 65536; }),
         twoSeconds,
         {},
         ""},
        {"steering matrix of 65536 x 257 complex values",
         state([](EffectState& s) { s.decimation = 1, s.M = 257, s.N = 65536; }),
         twoSeconds,
         {RunWarning::OVERSIZED_BUFFERS},
         "the steering matrix of N x M = 65536 x 257 complex values would take 257 MiB): the "
         "effect skips every block and the chart stays empty"},
        {"ESPRIT data window of 5793 x 5793 values",
         state([](EffectState& s) { s.decimation = 1, s.estimator = "ESPRIT"; }),
         {5793, 48000, 96000},
         {RunWarning::OVERSIZED_BUFFERS},
         "the data window of n x n = 5793 x 5793 values would take 268470792 bytes)"},
        {"ESPRIT data window of 5792 x 5792 values",
         state([](EffectState& s) { s.decimation = 1, s.estimator = "ESPRIT", s.tracker = "NP1"; }),
         {5792, 48000, 96000},
         {},
         ""},
        // ESPRIT and PRONY: K 1 is one real pole.
        {"ESPRIT at n 2",
         state([](EffectState& s) { s.estimator = "ESPRIT", s.K = 1; }),
         {64, 48000, 96000},
         {RunWarning::NO_LINES},
         "subband blocks of 2 samples (blocks of 64 over the decimation factor 32) leave ESPRIT "
         "room for \"Estimated Complex Sinusoids (K)\" 1 only, one real pole, which draws no "
         "line: the chart stays empty (ESPRIT needs subband blocks of at least 3 samples: give "
         "--block-length at least 96 or a \"Decimator Factor\" of at most 16)"},
        {"ESPRIT at n 3",
         state([](EffectState& s) { s.estimator = "ESPRIT", s.K = 2; }),
         {96, 48000, 96000},
         {},
         ""},
        {"PRONY at n 3",
         state([](EffectState& s) { s.estimator = "PRONY", s.K = 1; }),
         {96, 48000, 96000},
         {RunWarning::NO_LINES},
         "at least 4 samples: give --block-length at least 128 or a \"Decimator Factor\" of at "
         "most 16"},
        {"PRONY at n 4",
         state([](EffectState& s) { s.estimator = "PRONY", s.K = 2; }),
         {128, 48000, 96000},
         {},
         ""},
        {"ESPRIT with K 1 chosen",
         state([](EffectState& s) { s.estimator = "ESPRIT", s.K = 1; }),
         twoSeconds,
         {RunWarning::NO_LINES},
         "ESPRIT with \"Estimated Complex Sinusoids (K)\" 1 finds one real pole"},
        {"no decimation factor gives PRONY 4 samples of a 2-sample block",
         state([](EffectState& s) { s.estimator = "PRONY", s.K = 1, s.decimation = 1; }),
         {2, 48000, 96000},
         {RunWarning::NO_LINES},
         "give --block-length at least 4)"},
        // MUSIC: M from K + 1 to n + 1 - ceil(K / 2).
        {"MUSIC at n 1",
         state([](EffectState& s) { s.M = 2, s.K = 1; }),
         {32, 48000, 96000},
         {RunWarning::MUSIC_SHORT_BLOCKS},
         "MUSIC with \"Autocorrelation Matrix Order (M)\" 2 needs subband blocks of at least 2 "
         "samples and these hold 1: it writes no spectrum and the chart stays empty (give "
         "--block-length at least 64 or a \"Decimator Factor\" of at most 16, or lower"},
        {"MUSIC at n 4 with K 2 and M 4",
         state([](EffectState& s) { s.M = 4, s.K = 2; }),
         {128, 48000, 96000},
         {},
         ""},
        {"MUSIC at n 8 with M 10",
         {},
         {256, 48000, 96000},
         {RunWarning::MUSIC_SHORT_BLOCKS},
         "(lower \"Autocorrelation Matrix Order (M)\" to at most 7)"},
        {"MUSIC at n 32 with K 20 and M 23",
         state([](EffectState& s) { s.decimation = 64, s.M = 23, s.K = 20; }),
         twoSeconds,
         {},
         ""},
        {"MUSIC at n 32 with K 20 and M 24",
         state([](EffectState& s) { s.decimation = 64, s.M = 24, s.K = 20; }),
         twoSeconds,
         {RunWarning::MUSIC_LOW_RANK},
         "has a covariance of rank at most 2(n - M + 1) = 18, below \"Estimated Complex "
         "Sinusoids (K)\" 20"},
        {"n as the effect reports it",
         state([](EffectState& s) {
             s.M = 5, s.K = 4;
             s.info = "Decimate Sample Rate 1500.00   Decimate Len Signal 4";
         }),
         twoSeconds,
         {RunWarning::MUSIC_SHORT_BLOCKS},
         "these hold 4"},
        // Points: a peak needs three.
        {"N 0",
         state([](EffectState& s) { s.N = 0; }),
         twoSeconds,
         {RunWarning::TOO_FEW_POINTS},
         "\"Frequency Resolution [sample]\" 0 gives a chart of 0 points: no curve"},
        {"N 2",
         state([](EffectState& s) { s.N = 2; }),
         twoSeconds,
         {RunWarning::TOO_FEW_POINTS},
         "2 points: one straight segment, which cannot show a peak"},
        {"N 3", state([](EffectState& s) { s.N = 3; }), twoSeconds, {}, ""},
        // Smoothing: the smoothed spectrum holds 1 - a^b of a steady one after b blocks.
        {"Smoothing 1",
         state([](EffectState& s) { s.smoothing = 1.0; }),
         twoSeconds,
         {RunWarning::FROZEN_AVERAGE},
         "\"Smoothing\" 1 keeps the smoothed spectrum where it starts, whatever the estimator "
         "finds: the chart stays flat at zero"},
        {"Smoothing 0.999 over 10 blocks: 0.995 %",
         state([](EffectState& s) { s.smoothing = 0.999, s.decimation = 4; }),
         {100, 1000, 1000},
         {RunWarning::FROZEN_AVERAGE},
         "reaches at most 1 % of the estimate within the 10 blocks"},
        {"Smoothing 0.999 over 11 blocks: 1.09 %",
         state([](EffectState& s) { s.smoothing = 0.999, s.decimation = 4; }),
         {100, 1000, 1100},
         {},
         ""},
        // Where every block is skipped, that is all that is said.
        {"skipped blocks and K 1",
         state([](EffectState& s) { s.estimator = "ESPRIT", s.K = 1, s.smoothing = 1.0; }),
         {1000, 48000, 96000},
         {RunWarning::SKIPPED_BLOCKS},
         "the effect skips every block and the chart stays empty"},
    };
    for (const Case& c : cases) {
        const std::vector<Warning> warnings = CheckRun(c.state.Catalogue(), c.feed, true);
        EXPECT_EQ(Kinds(warnings), c.kinds) << c.name;
        if (!c.kinds.empty() && !warnings.empty()) {
            EXPECT_NE(warnings[0].text.find(c.part), std::string::npos) << c.name << "\n"
                                                                        << warnings[0].text;
        }
    }
}

// After a change while running, the chart keeps or clears what it showed: the texts say that no
// new spectrum comes, never that the chart stays empty; the smoothing counts the blocks still to
// come.
TEST(RunWarnings, ChangesWhileRunningSayWhatTheChartShowsFromThenOn) {
    EffectState skipping;
    EffectState esprit;
    esprit.estimator = "ESPRIT";
    esprit.K = 1;
    EffectState frozen;
    frozen.smoothing = 1.0;
    EffectState slow;
    slow.smoothing = 0.99;
    slow.decimation = 4;
    const std::vector<std::pair<PropertyCatalogue, FeedConditions>> changes = {
        {skipping.Catalogue(), {1000, 48000, 96000, 48000}},
        {esprit.Catalogue(), {64, 48000, 96000, 48000}},
        {frozen.Catalogue(), {2048, 48000, 96000, 48000}},
        {slow.Catalogue(), {100, 1000, 96000, 95950}},  // one block left: 1 %, not less
        {slow.Catalogue(), {100, 1000, 96000, 96000}},  // none left
    };
    const std::vector<std::size_t> counts = {1, 1, 1, 0, 0};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::vector<Warning> warnings = CheckRun(changes[i].first, changes[i].second, false);
        ASSERT_EQ(warnings.size(), counts[i]) << i;
        for (const Warning& warning : warnings) {
            EXPECT_EQ(warning.text.find("stays"), std::string::npos) << warning.text;
            EXPECT_NE(warning.text.find("the chart shows no new spectrum"), std::string::npos)
                << warning.text;
        }
    }
}

// After the run: an input that gave fewer samples than it announced is named, and the missing
// refresh with it where the samples that came were too few for one.
TEST(RunWarnings, AnInputThatEndsBeforeItsAnnouncedLengthIsNamedAfterTheRun) {
    const PropertyCatalogue catalogue = EffectState{}.Catalogue();
    const FeedConditions announced = {2048, 48000, 96000};
    EXPECT_TRUE(CheckInputEnd(catalogue, announced, 96000).empty());
    const std::vector<Warning> short_ = CheckInputEnd(catalogue, announced, 478);
    ASSERT_EQ(Kinds(short_), std::vector<RunWarning>{RunWarning::INPUT_ENDED_EARLY});
    EXPECT_NE(short_[0].text.find("the input ended after 0.00995833 s (1 block of 0.0426667 s), "
                                  "before the 2 s it announced, and not after the refresh time "
                                  "of 0.1 s: the chart never refreshed"),
              std::string::npos)
        << short_[0].text;
    const std::vector<Warning> refreshed = CheckInputEnd(catalogue, announced, 48000);
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].text.find("refresh"), std::string::npos) << refreshed[0].text;
}

}  // namespace
