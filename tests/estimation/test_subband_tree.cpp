#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

std::vector<double> RandomBlock(int length, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-32768.0, 32767.0);
    std::vector<double> block(static_cast<std::size_t>(length));
    for (double& value : block) value = uniform(generator);
    return block;
}

void ExpectClose(const std::vector<double>& actual, const std::vector<double>& expected,
                 double scale, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], 1e-12 * scale) << what << " at " << i;
    }
}

TEST(SubbandTree, TapsMatchThePrototype) {
    EngineState engine;
    InitQmfTaps(engine);
    const double* h = engine.lowpassTaps;
    const double* g = engine.highpassTaps;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < 64; ++i) {
        sum += h[i];
        squares += h[i] * h[i];
        EXPECT_EQ(h[i], h[63 - i]) << i;
        EXPECT_EQ(g[i], (i % 2 == 0) ? h[i] : -h[i]) << i;
        EXPECT_EQ(g[63 - i], -g[i]) << i;
    }
    EXPECT_NEAR(sum, 1.00022284812, 1e-11);
    EXPECT_NEAR(squares, 0.5000262687940502, 1e-15);
    EXPECT_EQ(h[31], 0.4572579);
    EXPECT_EQ(h[32], 0.4572579);
    EXPECT_EQ(h[33], 0.142022);
    EXPECT_EQ(h[0], 0.001079806);
    EXPECT_EQ(h[10], -0.00005760834);
}

TEST(SubbandTree, ImpulseGivesTheEvenTaps) {
    TestEngine engine(128, 1);
    std::vector<double> block(128, 0.0);
    block[0] = 1.0;
    engine.SplitBlock(block.data());
    const std::vector<double> low = engine.Band(0, 0);
    const std::vector<double> high = engine.Band(0, 1);
    ASSERT_EQ(low.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        const double expectedLow = i < 32 ? engine.lowpassTaps[2 * i] : 0.0;
        const double expectedHigh = (i % 2 == 0) ? expectedLow : -expectedLow;
        EXPECT_NEAR(low[static_cast<std::size_t>(i)], expectedLow, 1e-17) << i;
        EXPECT_NEAR(high[static_cast<std::size_t>(i)], expectedHigh, 1e-17) << i;
    }
}

TEST(SubbandTree, ConstantSettlesAtTheDcGain) {
    double dcGain = 0.0;
    {
        EngineState taps;
        InitQmfTaps(taps);
        for (double tap : taps.lowpassTaps) dcGain += tap;
    }
    for (double level : {1.0, -250.0, 32767.0}) {
        TestEngine engine(256, 1);
        const std::vector<double> block(256, level);
        engine.SplitBlock(block.data());
        const std::vector<double> low = engine.Band(0, 0);
        const std::vector<double> high = engine.Band(0, 1);
        for (std::size_t i = 32; i < low.size(); ++i) {  // output 2i >= 63 sees 64 inputs
            EXPECT_NEAR(low[i], dcGain * level, 1e-12 * std::fabs(level)) << i;
            EXPECT_NEAR(high[i], 0.0, 1e-12 * std::fabs(level)) << i;
        }
        EXPECT_NEAR(dcGain, 1.00022284812, 1e-11);
    }
}

// Magnitude of the DFT of x at frequency f (cycles per sample).
double ToneMagnitude(const std::vector<double>& x, std::size_t from, double f) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) {
        sum += x[i] * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i));
    }
    return std::abs(sum) / static_cast<double>(x.size() - from);
}

TEST(SubbandTree, UpperHalfBandComesOutInNaturalOrder) {
    // fs = 48000: a tone between fs/4 and fs/2 lands in the high band at f - fs/4 (rate fs/2),
    // not at the mirrored fs/2 - f.
    const double fs = 48000.0;
    for (double f : {15000.0, 20000.0, 17000.0}) {
        TestEngine engine(2048, 1);
        std::vector<double> block(2048);
        for (std::size_t t = 0; t < block.size(); ++t) {
            block[t] = 1000.0 * std::sin(2.0 * M_PI * f / fs * static_cast<double>(t) + 0.3);
        }
        engine.SplitBlock(block.data());
        const std::vector<double> high = engine.Band(0, 1);
        const double halfRate = fs / 2.0;
        const double natural = ToneMagnitude(high, 64, (f - fs / 4.0) / halfRate);
        const double mirrored = ToneMagnitude(high, 64, (fs / 2.0 - f) / halfRate);
        EXPECT_GT(natural, 400.0) << f;  // amplitude 1000 seen as a half-amplitude tone
        EXPECT_LT(mirrored, natural / 100.0) << f;
        // The low band rejects it.
        EXPECT_LT(ToneMagnitude(engine.Band(0, 0), 64, (fs / 2.0 - f) / halfRate), 5.0) << f;
    }
}

// Root mean square of x from index from on.
double Rms(const std::vector<double>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

TEST(SubbandTree, EveryLeafCarriesItsOwnBandInNaturalOrder) {
    // S = 3 at fs = 48000: leaf c covers c * 3000 Hz to (c + 1) * 3000 Hz at 6000 Hz. A tone 1000 Hz
    // above the lower edge of leaf c shows in that leaf at 1000 Hz (the mirrored 2000 Hz would mean
    // a branch lost its sign pattern) and in no other leaf.
    const double fs = 48000.0;
    const int D = 8;
    const double leafRate = fs / D;
    const double offset = 1000.0;
    const double amplitude = 1000.0;
    const std::size_t settled = 64;  // leaf samples before the three filter stages have filled
    for (int c = 0; c < D; ++c) {
        const double f = c * fs / (2 * D) + offset;
        SCOPED_TRACE("leaf " + std::to_string(c) + ", " + std::to_string(f) + " Hz");
        TestEngine engine(4096, 3);
        std::vector<double> block(4096);
        for (std::size_t t = 0; t < block.size(); ++t) {
            block[t] = amplitude * std::sin(2.0 * M_PI * f / fs * static_cast<double>(t) + 0.3);
        }
        engine.SplitBlock(block.data());
        const std::vector<double> own = engine.Band(2, c);
        const double natural = ToneMagnitude(own, settled, offset / leafRate);
        const double mirrored = ToneMagnitude(own, settled, (fs / (2 * D) - offset) / leafRate);
        EXPECT_GT(natural, 0.45 * amplitude);  // a half-amplitude tone after the DFT
        EXPECT_LT(mirrored, natural / 100.0);
        // The other leaves hold only what the filters let through near their band edges.
        const double ownRms = Rms(own, settled);
        for (int leaf = 0; leaf < D; ++leaf) {
            if (leaf == c) continue;
            EXPECT_LT(Rms(engine.Band(2, leaf), settled), ownRms / 20.0) << leaf;
        }
    }
}

TEST(SubbandTree, TwoBlocksEqualTheirConcatenation) {
    struct Case {
        int blockLength;
        int stages;
    };
    const Case cases[] = {{256, 3}, {2048, 5}, {128, 1}, {64, 5}, {74, 1}};
    unsigned seed = 5;
    for (const Case& c : cases) {
        const std::vector<double> first = RandomBlock(c.blockLength, seed++);
        const std::vector<double> second = RandomBlock(c.blockLength, seed++);
        std::vector<double> both = first;
        both.insert(both.end(), second.begin(), second.end());

        TestEngine split(c.blockLength, c.stages);
        TestEngine whole(2 * c.blockLength, c.stages);
        whole.SplitBlock(both.data());
        const int leaves = 1 << c.stages;
        const int S = c.stages - 1;
        std::vector<std::vector<double>> firstLeaves;
        split.SplitBlock(first.data());
        for (int leaf = 0; leaf < leaves; ++leaf) firstLeaves.push_back(split.Band(S, leaf));
        split.SplitBlock(second.data());
        for (int leaf = 0; leaf < leaves; ++leaf) {
            const std::vector<double> joined = whole.Band(S, leaf);
            const std::size_t n = firstLeaves[static_cast<std::size_t>(leaf)].size();
            ASSERT_EQ(joined.size(), 2 * n);
            std::vector<double> secondLeaf = split.Band(S, leaf);
            // A stage with an odd output length restarts its high-band sign pattern at +1, so a
            // second block's high band of such a stage is the concatenation's with the sign flipped.
            if (n % 2 == 1 && leaf % 2 == 1) {
                for (double& value : secondLeaf) value = -value;
            }
            ExpectClose(firstLeaves[static_cast<std::size_t>(leaf)],
                        std::vector<double>(joined.begin(), joined.begin() + static_cast<long>(n)),
                        32768.0, "first block");
            ExpectClose(secondLeaf,
                        std::vector<double>(joined.begin() + static_cast<long>(n), joined.end()),
                        32768.0, "second block");
        }
    }
}

TEST(SubbandTree, RebuiltTreeStartsLikeAFreshOne) {
    const std::vector<double> history = RandomBlock(512, 40);
    const std::vector<double> block = RandomBlock(512, 41);
    TestEngine engine(512, 2);
    engine.SplitBlock(history.data());
    // A new decimation factor: buffers and tree released with the old stage count, rebuilt with
    // the new one.
    FreeStageBuffers(engine);
    DestroyFilterTree(engine);
    engine.stageCount = 3;
    engine.decimationFactor = 8;
    engine.subbandLength = 64;
    CreateFilterTree(engine);
    AllocStageBuffers(engine);
    engine.SplitBlock(block.data());

    TestEngine fresh(512, 3);
    fresh.SplitBlock(block.data());
    for (int leaf = 0; leaf < 8; ++leaf) {
        EXPECT_EQ(engine.Band(2, leaf), fresh.Band(2, leaf)) << leaf;
    }
}

TEST(SubbandTree, NoStagesKeepsOneBlockBuffer) {
    TestEngine engine(100, 0);
    ASSERT_NE(engine.filterTree, nullptr);
    ASSERT_NE(engine.stageBuffers, nullptr);
    ASSERT_NE(engine.stageBuffers[0], nullptr);
    ASSERT_NE(engine.stageBuffers[0][0], nullptr);
    EXPECT_EQ(engine.subbandLength, 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(engine.stageBuffers[0][0][i], 0.0);
    // No split exists to run: the call is ignored.
    std::vector<double> block(100, 1.0), low(100, 5.0), high(100, 5.0);
    SubbandSplit(engine, 0, 0, block.data(), low.data(), high.data());
    EXPECT_EQ(low[0], 5.0);
    EXPECT_EQ(high[0], 5.0);
}

TEST(SubbandTree, ReleasesToleratePartialAndRepeatedCalls) {
    EngineState engine;
    engine.stageCount = 5;
    DestroyFilterTree(engine);
    FreeStageBuffers(engine);
    EXPECT_EQ(engine.filterTree, nullptr);
    EXPECT_EQ(engine.stageBuffers, nullptr);

    TestEngine built(2048, 5);
    FreeStageBuffers(built);
    FreeStageBuffers(built);
    DestroyFilterTree(built);
    DestroyFilterTree(built);
    EXPECT_EQ(built.filterTree, nullptr);
    EXPECT_EQ(built.stageBuffers, nullptr);
}

}  // namespace
