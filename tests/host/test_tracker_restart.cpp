// ESPRIT across a change of the subband length n inside a run: the tracked subspace is sized for the
// new n and starts afresh, so the lines settle where a run started with the final settings puts
// them, whichever way n changes and however often. The K-sized part of the FAPI state (Omega, the
// ESPRIT matrix, nu, u) is only ever updated by increments; kept from the old n, it left the lines
// wrong for the rest of the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/property_table.h"
#include "tests/host/effect_fixture.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 2048;
constexpr double FULL_SCALE = 32768.0;
constexpr double LOW_TONE = 100.0;
constexpr double HIGH_TONE = 150.0;
constexpr double TONE_AMPLITUDE = 0.4;  // of full scale; a line's amplitude is 2|c|, so 0.4 again
// Every run ends at this sample, 2.05 s: at least 1.4 s after the last change.
constexpr long RUN_SAMPLES = 48L * BLOCK;

// 100 Hz and 150 Hz at 0.4 of full scale over uniform white noise with an RMS of 0.01 of full
// scale (-40 dB), as one stream cut into blocks of any length; a fixed generator, so every run
// sees the same samples.
struct ToneStream {
    long position = 0;
    std::uint32_t noise = 12345u;

    std::vector<double> Next(int length) {
        std::vector<double> block =
            Sine(length, LOW_TONE, TONE_AMPLITUDE * FULL_SCALE, RATE, position);
        const std::vector<double> high =
            Sine(length, HIGH_TONE, TONE_AMPLITUDE * FULL_SCALE, RATE, position, 0.7);
        const double noiseAmplitude = std::sqrt(3.0) * 0.01 * FULL_SCALE;
        for (std::size_t i = 0; i < block.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double uniform = static_cast<double>(noise) / 4294967296.0 * 2.0 - 1.0;
            block[i] += high[i] + noiseAmplitude * uniform;
        }
        position += length;
        return block;
    }
};

struct RunSettings {
    int factor;       // decimation factor
    int blockLength;  // the host's block length
};

struct Change {
    long sample;  // lands before the block that starts at this sample
    RunSettings to;
};

struct Line {
    double frequency;
    double amplitude;
};

// Runs ESPRIT with the tracker from the first settings to RUN_SAMPLES, making the changes between
// blocks as a host does (a decimation factor through the property slot while running, a block
// length through its slot while stopped), and returns the lines of the last block by frequency.
std::vector<Line> RunEsprit(int tracker, RunSettings first, const std::vector<Change>& changes) {
    TestEffect fixture(Settings(first.blockLength, RATE));
    PlugIn* effect = fixture.effect;
    const int esprit = ESTIMATOR_ESPRIT;
    effect->table->setProperty(effect, PROP_ESTIMATOR, &esprit, 0);
    effect->table->setProperty(effect, PROP_TRACKER, &tracker, 0);
    effect->table->setProperty(effect, PROP_DECIMATION_FACTOR, &first.factor, 0);
    effect->table->start(effect);
    ToneStream stream;
    std::size_t next = 0;
    while (stream.position < RUN_SAMPLES) {
        for (; next < changes.size() && changes[next].sample == stream.position; ++next) {
            const RunSettings& to = changes[next].to;
            if (to.blockLength != effect->hostBlockLength) {
                effect->table->stop(effect);
                fixture.host.settings().blockLength = to.blockLength;
                effect->table->setBlockLength(effect, to.blockLength, 0);
                effect->table->start(effect);
            }
            effect->table->setProperty(effect, PROP_DECIMATION_FACTOR, &to.factor, 0);
        }
        fixture.Feed(stream.Next(effect->hostBlockLength));
    }
    effect->table->stop(effect);
    EXPECT_EQ(stream.position, RUN_SAMPLES);

    std::vector<Line> lines;
    const int K = effect->sinusoidCount;
    for (int k = 0; k < K; ++k) lines.push_back({effect->LineParams[k], effect->LineParams[K + k]});
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.frequency < b.frequency; });
    return lines;
}

TEST(TrackerRestart, LinesAfterAChangeOfNMatchARunStartedWithTheFinalSettings) {
    struct Case {
        const char* name;
        RunSettings first;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"D 32 to 64 (n 64 to 32)", {32, BLOCK}, {{8 * BLOCK, {64, BLOCK}}}},
        {"D 64 to 32 (n 32 to 64)", {64, BLOCK}, {{8 * BLOCK, {32, BLOCK}}}},
        {"D 32 to 64 and back", {32, BLOCK}, {{8 * BLOCK, {64, BLOCK}}, {16 * BLOCK, {32, BLOCK}}}},
        {"block length 2048 to 4096 (n 64 to 128)", {32, BLOCK}, {{8 * BLOCK, {32, 2 * BLOCK}}}},
    };
    // The two runs differ only in their history before the change, which the tracker forgets by
    // 0.99 per subband sample: over the 1000 and more samples after the last change that leaves
    // below 1e-4 of it, a small fraction of a hertz even for a start state far off. A state kept
    // from the old n puts lines tens of hertz away or silences them.
    constexpr double FREQUENCY_TOLERANCE = 0.05;  // Hz
    constexpr double AMPLITUDE_TOLERANCE = 0.01;  // of full scale
    // The reference itself: 4 poles as the two tones' conjugate pairs, each at the tone's amplitude
    // within what the -40 dB noise moves an n-sample fit.
    const double tones[] = {-HIGH_TONE, -LOW_TONE, LOW_TONE, HIGH_TONE};
    for (const int tracker : {TRACKER_FAPI, TRACKER_NP1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (tracker == TRACKER_FAPI ? ", FAPI" : ", NP1"));
            const std::vector<Line> changed = RunEsprit(tracker, c.first, c.changes);
            const std::vector<Line> reference = RunEsprit(tracker, c.changes.back().to, {});
            ASSERT_EQ(reference.size(), 4u);
            ASSERT_EQ(changed.size(), reference.size());
            for (std::size_t i = 0; i < reference.size(); ++i) {
                EXPECT_NEAR(reference[i].frequency, tones[i], 1.0) << "reference line " << i;
                EXPECT_NEAR(reference[i].amplitude, TONE_AMPLITUDE, 0.02) << "reference line " << i;
                EXPECT_NEAR(changed[i].frequency, reference[i].frequency, FREQUENCY_TOLERANCE)
                    << "line " << i;
                EXPECT_NEAR(changed[i].amplitude, reference[i].amplitude, AMPLITUDE_TOLERANCE)
                    << "line " << i;
            }
        }
    }
}

}  // namespace
