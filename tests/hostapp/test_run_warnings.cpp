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

// The properties the checks read, as the effect declares them.
PropertyCatalogue Settings(int32_t decimation, const char* estimator, const char* tracker,
                           double refreshTime) {
    const std::vector<PropertyChoice> estimators = {{"PRONY", 2}, {"ESPRIT", 1}, {"MUSIC", 0}};
    const std::vector<PropertyChoice> trackers = {{"FAPI", 0}, {"NP1", 1}};
    auto valueOf = [](const std::vector<PropertyChoice>& choices, const char* label) {
        for (const PropertyChoice& choice : choices)
            if (choice.label == label) return choice.value;
        return -1;
    };
    PropertyCatalogue catalogue;
    catalogue.Add(Declared("Decimator Factor", PROPERTY_INT, decimation));
    catalogue.Add(
        Declared("Specral Estimation", PROPERTY_INT, valueOf(estimators, estimator), estimators));
    catalogue.Add(
        Declared("Subspace Tracker Algorithm", PROPERTY_INT, valueOf(trackers, tracker), trackers));
    catalogue.Add(Declared("Refresh Time [sec]", PROPERTY_DOUBLE, refreshTime));
    return catalogue;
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

}  // namespace
