// Per-block processing: the skip rules, the split and scaling, the estimator call, normalising,
// smoothing, refresh timing, the never-waiting chart update and recovery from non-finite input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/music.h"
#include "estimation/prony.h"
#include "graph/graph_window.h"
#include "host/property_setters.h"
#include "tests/host/effect_fixture.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 512;  // n = 16 at D 32, enough for the default M = 10

std::vector<double> TestBlock(int index, int length = BLOCK) {
    return TwoTones(index, length, RATE);
}

struct EstimatorCase {
    const char* name;
    int estimator;
    int tracker;
};
constexpr EstimatorCase ESTIMATOR_CASES[] = {{"MUSIC", ESTIMATOR_MUSIC, TRACKER_FAPI},
                                             {"ESPRIT FAPI", ESTIMATOR_ESPRIT, TRACKER_FAPI},
                                             {"ESPRIT NP1", ESTIMATOR_ESPRIT, TRACKER_NP1},
                                             {"PRONY", ESTIMATOR_PRONY, TRACKER_FAPI}};

const double* Leaf(const PlugIn& e) {
    return e.stageCount > 0 ? e.stageBuffers[e.stageCount - 1][e.subband] : e.stageBuffers[0][0];
}

std::vector<double> Copy(const double* values, int count) { return {values, values + count}; }

// The MUSIC spectrum of the effect's current leaf, computed apart.
std::vector<double> MusicOfLeaf(PlugIn& e) {
    std::vector<double> x = Copy(Leaf(e), e.subbandLength);
    std::vector<double> spectrum(static_cast<std::size_t>(e.pointCount), -1.0);
    MusicPseudoSpectrum(e, e.matrixOrder, x.data(), e.subbandLength, e.sinusoidCount, e.pointCount,
                        spectrum.data());
    return spectrum;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double relative) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], relative * std::abs(expected[i]) + 1e-300) << i;
    }
}

TEST(Process, SkippedBlocksChangeNothing) {
    struct Case {
        const char* name;
        void (*skip)(PlugIn&);
        void (*restore)(PlugIn&);
    };
    const Case cases[] = {
        {"bad length", [](PlugIn& e) { e.badLength = 1; }, [](PlugIn& e) { e.badLength = 0; }},
        {"rate 0", [](PlugIn& e) { e.sampleRate = 0; }, [](PlugIn& e) { e.sampleRate = RATE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host(Settings(BLOCK, RATE));
        TestEffect skipping(host);
        TestEffect reference(host);
        for (TestEffect* e : {&skipping, &reference}) {
            (*e)->estimator = ESTIMATOR_MUSIC;
            (*e)->table->start(e->effect);
            e->Feed(TestBlock(0));
        }
        TakeRefreshMessages(*skipping.effect);
        const std::vector<double> spectrum = Copy(skipping->spectrum, skipping->pointCount);
        const std::vector<double> average = Copy(skipping->averageSpectrum, skipping->pointCount);
        const double elapsed = skipping->elapsed;

        c.skip(*skipping.effect);
        skipping->refreshTime = 0.0;  // a processed block would refresh now
        EXPECT_EQ(skipping.Feed(TestBlock(7)), 1);
        EXPECT_EQ(Copy(skipping->spectrum, skipping->pointCount), spectrum);
        EXPECT_EQ(Copy(skipping->averageSpectrum, skipping->pointCount), average);
        EXPECT_EQ(skipping->elapsed, elapsed);
        EXPECT_EQ(TakeRefreshMessages(*skipping.effect), 0);
        c.restore(*skipping.effect);
        skipping->refreshTime = reference->refreshTime.load();

        // The filters continue as if the skipped block had never come.
        skipping.Feed(TestBlock(1));
        reference.Feed(TestBlock(1));
        EXPECT_EQ(Copy(Leaf(*skipping.effect), 16), Copy(Leaf(*reference.effect), 16));
        EXPECT_EQ(Copy(skipping->spectrum, skipping->pointCount),
                  Copy(reference->spectrum, reference->pointCount));
    }
}

TEST(Process, SubbandIsScaledByTheFullScaleValue) {
    // The same signal as 16-bit and as 32-bit samples gives the same scaled subband and spectrum.
    RecordingHost host(Settings(BLOCK, RATE, 1));
    TestEffect narrow(host);
    host.settings().sampleFormat = 2;
    TestEffect wide(host);
    const double ratio = 2147483520.0 / 32768.0;
    for (TestEffect* e : {&narrow, &wide}) (*e)->table->start(e->effect);
    for (int b = 0; b < 3; ++b) {
        std::vector<double> block = TestBlock(b);
        narrow.Feed(block);
        for (double& v : block) v *= ratio;
        wide.Feed(block);
    }
    ExpectNear(Copy(Leaf(*wide.effect), 16), Copy(Leaf(*narrow.effect), 16), 1e-12);
    ExpectNear(Copy(wide->spectrum, 2048), Copy(narrow->spectrum, 2048), 1e-7);
    double largest = 0.0;
    for (double v : Copy(Leaf(*narrow.effect), 16)) largest = std::max(largest, std::abs(v));
    EXPECT_GT(largest, 0.05);
    EXPECT_LT(largest, 1.0);
}

TEST(Process, SmoothingBlendsTheEstimatorSpectrumIntoThePrevious) {
    struct Case {
        double smoothing;
        double newWeight;  // share of the estimator's spectrum after one block from zero
    };
    for (const Case c : {Case{0.9, 0.1}, Case{0.0, 1.0}, Case{1.0, 0.0}, Case{0.25, 0.75}}) {
        SCOPED_TRACE(c.smoothing);
        TestEffect e(Settings(BLOCK, RATE));
        e->smoothing = c.smoothing;
        e->table->start(e.effect);
        e.Feed(TestBlock(0));
        std::vector<double> expected = MusicOfLeaf(*e.effect);
        for (double& v : expected) v *= c.newWeight;
        ExpectNear(Copy(e->spectrum, 2048), expected, 1e-12);
        EXPECT_EQ(Copy(e->averageSpectrum, 2048), Copy(e->spectrum, 2048));

        // The second block blends with the first.
        const std::vector<double> previous = Copy(e->averageSpectrum, 2048);
        e.Feed(TestBlock(1));
        std::vector<double> blended = MusicOfLeaf(*e.effect);
        for (std::size_t i = 0; i < blended.size(); ++i) {
            blended[i] = blended[i] * (1.0 - c.smoothing) + previous[i] * c.smoothing;
        }
        ExpectNear(Copy(e->spectrum, 2048), blended, 1e-12);
    }
}

TEST(Process, NormalisingDividesByTheLargestValue) {
    {
        TestEffect e(Settings(BLOCK, RATE));
        e->normalize = 1;
        e->smoothing = 0.0;
        e->table->start(e.effect);
        e.Feed(TestBlock(0));
        std::vector<double> raw = MusicOfLeaf(*e.effect);
        const double largest = *std::max_element(raw.begin(), raw.end());
        ASSERT_GT(largest, 0.0);
        for (double& v : raw) v *= 1.0 / largest;
        ExpectNear(Copy(e->spectrum, 2048), raw, 1e-15);
        EXPECT_NEAR(*std::max_element(e->spectrum, e->spectrum + 2048), 1.0, 1e-15);
    }
    // All zeros stay zeros: no estimator runs for an unknown value, and nothing divides by 0.
    TestEffect zeros(Settings(BLOCK, RATE));
    zeros->normalize = 1;
    zeros->estimator = 7;
    zeros->table->start(zeros.effect);
    zeros.Feed(TestBlock(0));
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(zeros->spectrum[i], 0.0);
}

TEST(Process, RefreshTiming) {
    struct Case {
        const char* name;
        double refreshTime;
        std::vector<int> refreshedBlocks;  // 1-based, among the first 40 after Start
    };
    const Case cases[] = {
        {"refresh equal to the block duration", 0.001, {2,  4,  6,  8,  10, 12, 14, 16, 18, 20,
                                                        22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
        {"refresh 0.1 s", 0.1, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(BLOCK, RATE));
        e->refreshTime = c.refreshTime;
        e->table->start(e.effect);
        std::vector<int> refreshed;
        for (int b = 1; b <= 40; ++b) {
            e.Feed(TestBlock(b));
            const int messages = TakeRefreshMessages(*e.effect);
            ASSERT_LE(messages, 1);
            if (messages == 1) {
                refreshed.push_back(b);
                EXPECT_EQ(e->elapsed, 0.0);
                const DataSet* set = CopyDataSetList(e->graph)[0];
                EXPECT_EQ(Copy(set->yValues, 2048), Copy(e->spectrum, 2048));
            }
        }
        EXPECT_EQ(refreshed, c.refreshedBlocks);
    }
}

TEST(Process, UnknownEstimatorKeepsTheSpectrumAndStillRefreshes) {
    TestEffect e(Settings(BLOCK, RATE));
    e->table->start(e.effect);
    e->estimator = 7;
    e->refreshTime = e->blockDuration;
    int messages = 0;
    for (int b = 0; b < 6; ++b) {
        e.Feed(TestBlock(b));
        messages += TakeRefreshMessages(*e.effect);
    }
    EXPECT_EQ(messages, 3);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(e->averageSpectrum[i], 0.0);
}

TEST(Process, BusyChartKeepsTheRefreshForTheNextBlock) {
    TestEffect e(Settings(BLOCK, RATE));
    e->table->start(e.effect);
    e->refreshTime = e->blockDuration * 0.5;  // every block is due

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread drawer([&] {
        std::lock_guard<std::mutex> chart(e->graph->chartLock);
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    e.Feed(TestBlock(0));
    EXPECT_EQ(TakeRefreshMessages(*e.effect), 0);
    EXPECT_EQ(e->elapsed, e->blockDuration);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    drawer.join();

    e.Feed(TestBlock(1));
    EXPECT_EQ(TakeRefreshMessages(*e.effect), 1);
    EXPECT_EQ(e->elapsed, 0.0);
}

TEST(Process, NonFiniteSpectrumPointsDoNotEnterTheSmoothedSpectrum) {
    TestEffect e(Settings(BLOCK, RATE));
    e->table->start(e.effect);
    e->estimator = 7;  // the spectrum keeps what is put into it
    e->smoothing = 0.5;
    for (int i = 0; i < 2048; ++i) e->averageSpectrum[i] = 2.0;
    std::fill(e->spectrum, e->spectrum + 2048, 4.0);
    e->spectrum[5] = std::numeric_limits<double>::quiet_NaN();
    e->spectrum[6] = std::numeric_limits<double>::infinity();
    e->spectrum[7] = -std::numeric_limits<double>::infinity();
    e.Feed(TestBlock(0));
    EXPECT_EQ(e->averageSpectrum[4], 3.0);
    EXPECT_EQ(e->averageSpectrum[5], 2.0);
    EXPECT_EQ(e->averageSpectrum[6], 2.0);
    EXPECT_EQ(e->averageSpectrum[7], 2.0);
    EXPECT_EQ(e->spectrum[5], 2.0);
}

TEST(Process, RecoversFromNonFiniteInputWithoutARestart) {
    for (const EstimatorCase& c : ESTIMATOR_CASES) {
        SCOPED_TRACE(c.name);
        // One effect gets two blocks of NaN and infinities, its twin silence in their place; once
        // the bad samples have left the filters, both see the same subband and the smoothed
        // spectra converge.
        RecordingHost host(Settings(BLOCK, RATE));
        TestEffect hit(host);
        TestEffect twin(host);
        for (TestEffect* e : {&hit, &twin}) {
            SetEstimator(*e->effect, c.estimator);
            SetTracker(*e->effect, c.tracker);
            (*e)->table->start(e->effect);
        }
        // MUSIC runs long enough for the history before the bad blocks to decay below 1e-9.
        const int blocks = c.estimator == ESTIMATOR_MUSIC ? 400 : 150;
        for (int b = 0; b < blocks; ++b) {
            std::vector<double> block = TestBlock(b);
            if (b == 20 || b == 21) {
                std::vector<double> bad = block;
                bad[3] = std::numeric_limits<double>::quiet_NaN();
                bad[100] = std::numeric_limits<double>::infinity();
                bad[200] = -std::numeric_limits<double>::infinity();
                hit.Feed(bad);
                twin.Feed(std::vector<double>(BLOCK, 0.0));
                continue;
            }
            hit.Feed(block);
            twin.Feed(block);
        }
        double largest = 0.0;
        double largestHit = 0.0;
        for (int i = 0; i < 2048; ++i) {
            ASSERT_TRUE(std::isfinite(hit->averageSpectrum[i])) << i;
            largest = std::max(largest, twin->averageSpectrum[i]);
            largestHit = std::max(largestHit, hit->averageSpectrum[i]);
        }
        ASSERT_GT(largest, 0.0);
        // The hit effect shows lines again, not a blank chart.
        ASSERT_GT(largestHit, 0.0);
        if (c.estimator == ESTIMATOR_MUSIC) {
            // MUSIC keeps no state of its own: the spectra meet up to the decayed history.
            for (int i = 0; i < 2048; ++i) {
                ASSERT_NEAR(hit->averageSpectrum[i], twin->averageSpectrum[i], 1e-9 * largest) << i;
            }
        }
    }
}

TEST(Process, LineEstimatorsLeaveTheSpectrumAloneBelowTwoSubbandSamples) {
    for (int estimator : {ESTIMATOR_ESPRIT, ESTIMATOR_PRONY}) {
        SCOPED_TRACE(estimator);
        TestEffect e(Settings(32, RATE));  // n = 1
        SetEstimator(*e.effect, estimator);
        e->table->start(e.effect);
        e->smoothing = 0.0;
        for (int i = 0; i < 2048; ++i) e->spectrum[i] = 0.5 + i;
        e.Feed(TestBlock(0, 32));
        for (int i = 0; i < 2048; ++i) ASSERT_EQ(e->spectrum[i], 0.5 + i) << i;
    }
}

TEST(Process, EveryEstimatorFindsTheStrongLine) {
    for (const EstimatorCase& c : ESTIMATOR_CASES) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(1024, RATE));  // n = 32
        SetEstimator(*e.effect, c.estimator);
        SetTracker(*e.effect, c.tracker);
        SetSinusoidCount(*e.effect, 2);
        e->table->start(e.effect);
        for (int b = 0; b < 60; ++b) e.Feed(Sine(1024, 310.0, 12000.0, RATE, 1024L * b));
        const double* peak = std::max_element(e->averageSpectrum, e->averageSpectrum + 2048);
        EXPECT_NEAR(e->frequencyAxis[peak - e->averageSpectrum], 310.0, 15.0);
    }
}

TEST(Process, EspritSlidesTheSampleWindowByOneBlock) {
    TestEffect e(Settings(256, RATE));  // n = 8
    SetEstimator(*e.effect, ESTIMATOR_ESPRIT);
    e->table->start(e.effect);
    for (int b = 0; b < 3; ++b) {
        e.Feed(TestBlock(b, 256));
        // The newest n - 1 subband samples stay for the next block.
        const std::vector<double> leaf = Copy(Leaf(*e.effect), 8);
        EXPECT_EQ(Copy(e->sampleWindow, 7), std::vector<double>(leaf.begin() + 1, leaf.end()));
    }
}

TEST(Process, PronyLinesOfTheScaledSubband) {
    TestEffect e(Settings(BLOCK, RATE));
    SetEstimator(*e.effect, ESTIMATOR_PRONY);
    e->smoothing = 0.0;
    e->table->start(e.effect);
    e.Feed(TestBlock(0));
    std::vector<double> x = Copy(Leaf(*e.effect), e->subbandLength);
    std::vector<double> params(static_cast<std::size_t>(3 * e->sinusoidCount));
    const int lines = PronyLineParameters(*e.effect, x.data(), e->subbandLength, e->sinusoidCount,
                                          params.data(), e->subbandRate);
    ASSERT_GT(lines, 0);
    std::vector<double> expected(2048);
    LinesToSpectrum(*e.effect, params.data(), lines, expected.data(), 2048);
    EXPECT_EQ(Copy(e->spectrum, 2048), expected);
}

TEST(Process, WithoutStagesTheBlockIsCopiedNotFiltered) {
    TestEffect e(Settings(64, RATE));
    SetDecimationFactor(*e.effect, 1);
    ASSERT_EQ(e->stageCount, 0);
    ASSERT_EQ(e->subbandLength, 64);
    e->table->start(e.effect);
    const std::vector<double> block = TestBlock(0, 64);
    const std::vector<double> copy = block;
    e.Feed(block);
    EXPECT_EQ(block, copy);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(Leaf(*e.effect)[i], block[i] * (1.0 / 32768.0)) << i;
}

}  // namespace
