// MUSIC on two close tones after the subband block has shrunk towards the matrix order: the order
// is fitted to the block whichever of the two settings comes last, so both tones stay resolved
// instead of the spectrum going blank (M above n) or showing false peaks (too few snapshots).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "host/property_table.h"
#include "tests/host/effect_fixture.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 2048;
constexpr double FULL_SCALE = 32768.0;

// Block index of 300 Hz and 320 Hz at 0.4 of full scale over uniform white noise with an RMS of
// 0.01 of full scale, from a fixed generator so every run sees the same samples.
std::vector<double> CloseTones(int index, std::uint32_t& noise, int length = BLOCK) {
    const long first = static_cast<long>(length) * index;
    std::vector<double> block = Sine(length, 300.0, 0.4 * FULL_SCALE, RATE, first);
    const std::vector<double> second = Sine(length, 320.0, 0.4 * FULL_SCALE, RATE, first);
    const double noiseAmplitude = std::sqrt(3.0) * 0.01 * FULL_SCALE;
    for (std::size_t i = 0; i < block.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double uniform = static_cast<double>(noise) / 4294967296.0 * 2.0 - 1.0;
        block[i] += second[i] + noiseAmplitude * uniform;
    }
    return block;
}

// Frequencies of the two highest local maxima of the spectrum, ascending.
std::vector<double> TwoHighestPeaks(const PlugIn& e) {
    std::vector<std::pair<double, double>> peaks;  // value, frequency
    for (int i = 1; i + 1 < e.pointCount; ++i) {
        const double v = e.spectrum[i];
        if (v > e.spectrum[i - 1] && v >= e.spectrum[i + 1]) {
            peaks.emplace_back(v, e.frequencyAxis[i]);
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<double> frequencies;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, peaks.size()); ++i) {
        frequencies.push_back(peaks[i].second);
    }
    std::sort(frequencies.begin(), frequencies.end());
    return frequencies;
}

// The settings, index and value in this order, then a run of the tones.
void ExpectTonesResolvedAfter(const std::vector<std::pair<int, int>>& settings) {
    TestEffect fixture(Settings(BLOCK, RATE));
    PlugIn* effect = fixture.effect;
    for (const auto& [index, value] : settings) {
        effect->table->setProperty(effect, index, &value, 0);
    }
    ASSERT_EQ(effect->subbandLength, 32);
    EXPECT_EQ(effect->matrixOrder, 31);

    effect->table->start(effect);
    std::uint32_t noise = 12345u;
    for (int b = 0; b < 24; ++b) fixture.Feed(CloseTones(b, noise));
    effect->table->stop(effect);

    const std::vector<double> peaks = TwoHighestPeaks(*effect);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], 300.0, 4.0);
    EXPECT_NEAR(peaks[1], 320.0, 4.0);
}

// D 64 leaves n 32 at these blocks; with K 4 the highest order is 31.
TEST(MatrixOrderFit, MusicResolvesCloseTonesAfterTheSubbandShrinks) {
    {
        SCOPED_TRACE("M 60, then D 64");
        ExpectTonesResolvedAfter({{PROP_MATRIX_ORDER, 60}, {PROP_DECIMATION_FACTOR, 64}});
    }
    {
        SCOPED_TRACE("D 64, then M 32");
        ExpectTonesResolvedAfter({{PROP_DECIMATION_FACTOR, 64}, {PROP_MATRIX_ORDER, 32}});
    }
}

// The host's block length decides n from construction on. K is kept where some M leaves a noise
// subspace within the rank of the block's covariance, K <= floor(2n / 3), and M at or below
// n + 1 - ceil(K / 2); construction fits the defaults K 4 and M 10 so, as the setters fit them
// after a change of n, and MUSIC then estimates on every block instead of returning early.
TEST(MatrixOrderFit, MusicEstimatesOnTheSubbandBlocksOfShortHostBlocks) {
    struct Case {
        const char* name;
        int hostBlock;
        std::function<void(PlugIn&)> change;
        int n, K, M;
    };
    const auto none = [](PlugIn&) {};
    const auto setInt = [](int index, int value) {
        return [=](PlugIn& e) { e.table->setProperty(&e, index, &value, 0); };
    };
    const std::vector<Case> cases = {
        {"64-sample host blocks", 64, none, 2, 1, 2},
        {"128-sample host blocks", 128, none, 4, 2, 4},
        {"256-sample host blocks", 256, none, 8, 4, 7},
        {"2048-sample host blocks", 2048, none, 64, 4, 10},
        {"D 256 at 1024-sample blocks", 1024, setInt(PROP_DECIMATION_FACTOR, 256), 4, 2, 4},
        {"host blocks shrunk from 256 to 128", 256,
         [](PlugIn& e) { e.table->setBlockLength(&e, 128, 0); }, 4, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect fixture(Settings(c.hostBlock, RATE));
        PlugIn* effect = fixture.effect;
        c.change(*effect);
        ASSERT_EQ(effect->subbandLength, c.n);
        EXPECT_EQ(effect->sinusoidCount, c.K);
        EXPECT_EQ(effect->matrixOrder, c.M);

        effect->table->start(effect);
        std::uint32_t noise = 12345u;
        for (int b = 0; b < 8; ++b) fixture.Feed(CloseTones(b, noise, effect->blockLength));
        double largest = 0.0;
        for (int i = 0; i < effect->pointCount; ++i) {
            ASSERT_TRUE(std::isfinite(effect->spectrum[i])) << i;
            largest = std::max(largest, effect->spectrum[i]);
        }
        EXPECT_GT(largest, 0.0) << "MUSIC wrote no spectrum";
        effect->table->stop(effect);
    }
}

// 256-sample host blocks leave 8 subband samples: too few to part 300 Hz from 320 Hz, but MUSIC
// with the fitted M 7 draws one peak between them.
TEST(MatrixOrderFit, ShortHostBlocksDrawTheDemoTones) {
    constexpr int SHORT_BLOCK = 256;
    TestEffect fixture(Settings(SHORT_BLOCK, RATE));
    PlugIn* effect = fixture.effect;
    const std::uint8_t on = 1;
    effect->table->setProperty(effect, PROP_NORMALIZE, &on, 0);
    effect->table->start(effect);
    std::uint32_t noise = 12345u;
    for (int b = 0; b < 2 * RATE / SHORT_BLOCK; ++b)
        fixture.Feed(CloseTones(b, noise, SHORT_BLOCK));
    effect->table->stop(effect);

    int highest = 0;
    for (int i = 1; i < effect->pointCount; ++i) {
        if (effect->spectrum[i] > effect->spectrum[highest]) highest = i;
    }
    EXPECT_GE(effect->frequencyAxis[highest], 290.0);
    EXPECT_LE(effect->frequencyAxis[highest], 330.0);
}

}  // namespace
