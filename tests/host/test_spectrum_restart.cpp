// A change of the band (decimation factor, subband) or of the normalising switch inside a run: from
// then on the spectrum and its smoothed copy hold only what was estimated in the new state, so the
// chart never draws the old band's values on the new axis nor raw values among normalised ones.
// Each case is compared with a reference run that reaches the final settings without the change.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/property_table.h"
#include "tests/host/effect_fixture.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 2048;      // n 64 at D 32, n 32 at D 64
constexpr int CHANGE_BLOCK = 6;  // the change comes before this block
constexpr int BLOCKS_AFTER = 5;

struct Setting {
    int index;
    int value;
};

// Through the host's slot, with the value typed as the property reads it.
void Apply(PlugIn* effect, const Setting& setting) {
    if (setting.index == PROP_NORMALIZE) {
        const std::uint8_t byte = static_cast<std::uint8_t>(setting.value);
        effect->table->setProperty(effect, setting.index, &byte, 0);
    } else {
        const std::int32_t value = setting.value;
        effect->table->setProperty(effect, setting.index, &value, 0);
    }
}

std::vector<double> Block(int index) { return TwoTones(index, BLOCK, RATE); }

std::vector<double> Values(const double* values, int count) { return {values, values + count}; }

// How the reference run reaches the final settings.
enum class Reference {
    // Made with the final settings at the change and fed only the later blocks: a new decimation
    // factor rebuilds the split tree, so the run after the change starts from empty filters too.
    FreshAtTheChange,
    // Made with the final settings, fed every block and started again at the change: the filters
    // keep their history across a subband or normalising change, and Start restarts the spectrum.
    RestartedAtTheChange,
};

struct RestartCase {
    const char* name;
    std::vector<Setting> before;  // before the first block, in both runs
    Setting change;
    Reference reference;
};

TEST(SpectrumRestart, TheChangedRunShowsOnlyWhatTheFinalSettingsMeasure) {
    const std::vector<RestartCase> cases = {
        {"decimation factor 32 to 64",
         {},
         {PROP_DECIMATION_FACTOR, 64},
         Reference::FreshAtTheChange},
        {"decimation factor 64 to 32",
         {{PROP_DECIMATION_FACTOR, 64}},
         {PROP_DECIMATION_FACTOR, 32},
         Reference::FreshAtTheChange},
        {"subband 0 to 1", {}, {PROP_SUBBAND, 1}, Reference::RestartedAtTheChange},
        {"normalising switched on", {}, {PROP_NORMALIZE, 1}, Reference::RestartedAtTheChange},
        {"normalising switched off",
         {{PROP_NORMALIZE, 1}},
         {PROP_NORMALIZE, 0},
         Reference::RestartedAtTheChange},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Setting> finalSettings = c.before;
        finalSettings.push_back(c.change);

        RecordingHost host(Settings(BLOCK, RATE));  // both effects behind one host
        TestEffect changed(host);
        for (const Setting& s : c.before) Apply(changed.effect, s);
        changed->table->start(changed.effect);

        std::unique_ptr<TestEffect> reference;
        auto makeReference = [&] {
            reference = std::make_unique<TestEffect>(host);
            for (const Setting& s : finalSettings) Apply(reference->effect, s);
            (*reference)->table->start(reference->effect);
        };
        if (c.reference == Reference::RestartedAtTheChange) makeReference();

        for (int b = 0; b < CHANGE_BLOCK + BLOCKS_AFTER; ++b) {
            if (b == CHANGE_BLOCK) {
                Apply(changed.effect, c.change);
                if (c.reference == Reference::FreshAtTheChange) {
                    makeReference();
                } else {
                    (*reference)->table->start(reference->effect);
                }
            }
            const std::vector<double> block = Block(b);
            changed.Feed(block);
            if (reference != nullptr) reference->Feed(block);
        }

        const PlugIn& e = *changed.effect;
        const PlugIn& r = *reference->effect;
        ASSERT_EQ(e.subbandLow, r.subbandLow);
        ASSERT_EQ(e.subbandRate, r.subbandRate);
        ASSERT_EQ(e.pointCount, r.pointCount);
        // The same samples through the same code: equal to the last bit.
        EXPECT_EQ(Values(e.averageSpectrum, e.pointCount), Values(r.averageSpectrum, r.pointCount));
        EXPECT_EQ(Values(e.spectrum, e.pointCount), Values(r.spectrum, r.pointCount));
    }
}

}  // namespace
