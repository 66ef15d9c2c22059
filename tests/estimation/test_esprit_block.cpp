// The per-block drivers of the line estimators: the sample window of ESPRIT, the caller's repeat
// of a FAPI step after a reset, the NP1 path, and PRONY with the order its fit returned.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/fapi_tracker.h"
#include "estimation/np1_tracker.h"
#include "estimation/prony.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

std::vector<double> Samples(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 0.05);
    std::vector<double> samples(count);
    for (int t = 0; t < count; ++t)
        samples[t] = std::cos(0.9 * t) + 0.5 * std::sin(2.2 * t) + gauss(rng);
    return samples;
}

// n = 8: a block runs 8 tracker steps on w[0..7], w[1..8], ..., w[7..14] of the sample window
// w = [previous 7 samples, block], then one line solve on the block w[7..14], and keeps w[8..14]
// for the next block. The reference drives the tracker by hand on the same vectors, repeating a
// FAPI step that reset; the results must agree bit for bit.
TEST(EspritBlockSpectrum, StepsOverTheSampleWindowThenSolvesOnTheBlock) {
    const int n = 8;
    const int K = 2;
    std::vector<double> samples = Samples(6 * n, 1);
    for (int t = 20; t < 24; ++t) samples[t] = 80.0;  // forces FAPI resets in block 2
    for (int tracker : {TRACKER_FAPI, TRACKER_NP1}) {
        LineEngine driven(ESTIMATOR_ESPRIT, n, K, tracker);
        LineEngine byHand(ESTIMATOR_ESPRIT, n, K, tracker);
        EngineState& e = driven.engine;
        EngineState& r = byHand.engine;
        std::vector<double> window(2 * n - 1, 0.0);
        int resets = 0;
        for (int b = 0; b < 6; ++b) {
            const double* block = samples.data() + b * n;
            std::copy(block, block + n, window.begin() + (n - 1));
            for (int i = 0; i < n; ++i) {
                if (tracker == TRACKER_NP1) {
                    Np1TrackerStep(r, window.data() + i, n, K);
                } else if (FapiTrackerStep(r, window.data() + i, n, K)) {
                    ++resets;
                    FapiTrackerStep(r, window.data() + i, n, K);
                }
            }
            EspritLineParameters(r, K, window.data() + n - 1, n, r.LineParams, r.subbandRate);
            LinesToSpectrum(r, r.LineParams, K, r.spectrum, r.pointCount);
            std::copy(window.begin() + n, window.end(), window.begin());

            EspritBlockSpectrum(e, block);
            ASSERT_EQ(Copy(e.sampleWindow, n - 1), std::vector<double>(block + 1, block + n)) << b;
            ASSERT_EQ(Copy(e.basis, n * K), Copy(r.basis, n * K)) << b;
            ASSERT_EQ(Copy(e.EspritMatrix, K * K), Copy(r.EspritMatrix, K * K)) << b;
            ASSERT_EQ(Copy(e.LineParams, 3 * K), Copy(r.LineParams, 3 * K)) << b;
            ASSERT_EQ(Copy(e.spectrum, e.pointCount), Copy(r.spectrum, r.pointCount)) << b;
        }
        if (tracker == TRACKER_FAPI) {
            EXPECT_GT(resets, 0);
        }
    }
}

// A tracked state that turned non-finite on finite samples (rounding can do it where K is near n)
// is started afresh at the end of the block, so the lines come back; before, FAPI kept a poisoned
// matrix and NP1 a poisoned basis for good. Two real tones: K = 4 lines at plus and minus f.
TEST(EspritBlockSpectrum, NonFiniteTrackerStateStartsAfresh) {
    const int n = 16;
    const int K = 4;
    const double fs = 1500.0;
    const double expected[] = {0.9 * fs / (2 * M_PI), 2.2 * fs / (2 * M_PI)};
    const std::vector<double> samples = Samples(40 * n, 2);
    struct Case {
        int tracker;
        bool poisonBasis;  // else the ESPRIT matrix
    };
    for (const Case& c : {Case{TRACKER_FAPI, false}, Case{TRACKER_FAPI, true},
                          Case{TRACKER_NP1, false}, Case{TRACKER_NP1, true}}) {
        SCOPED_TRACE(testing::Message() << "tracker " << c.tracker << ", poisoned "
                                        << (c.poisonBasis ? "basis" : "ESPRIT matrix"));
        LineEngine line(ESTIMATOR_ESPRIT, n, K, c.tracker, 64, fs);
        EngineState& e = line.engine;
        for (int b = 0; b < 10; ++b) EspritBlockSpectrum(e, samples.data() + b * n);
        (c.poisonBasis ? e.basis[3] : e.EspritMatrix[1]) = std::nan("");

        EspritBlockSpectrum(e, samples.data() + 10 * n);
        const auto finite = [](const std::vector<double>& values) {
            return std::all_of(values.begin(), values.end(),
                               [](double v) { return std::isfinite(v); });
        };
        EXPECT_TRUE(finite(Copy(e.EspritMatrix, K * K)));
        EXPECT_TRUE(finite(Copy(e.basis, n * K)));

        for (int b = 11; b < 40; ++b) EspritBlockSpectrum(e, samples.data() + b * n);
        for (double f : expected) {
            double nearest = 1e9;
            for (int k = 0; k < K; ++k) {
                const double frequency = std::fabs(e.LineParams[k]);
                if (std::fabs(frequency - f) < std::fabs(nearest - f)) nearest = frequency;
            }
            EXPECT_NEAR(nearest, f, 2.0);
        }
    }
}

// PRONY places exactly the K' lines its fit wrote, with stride K'.
TEST(PronyBlockSpectrum, DrawsTheLinesOfTheReturnedOrder) {
    const int n = 32;
    const int K = 4;
    LineEngine setup(ESTIMATOR_PRONY, n, K, TRACKER_FAPI, 64, 1500.0);
    EngineState& e = setup.engine;
    std::vector<double> block(n);
    for (int t = 0; t < n; ++t)
        block[t] = 0.6 * std::cos(2.0 * 3.141592653589793 * 375.0 / 1500.0 * t + 0.2);
    PronyBlockSpectrum(e, block.data());
    std::vector<double> expected(64, 0.0);
    expected[32] = 0.6;  // 375 Hz at N = 64: bin 2 * 375 / 1500 * 64 = 32
    for (int j = 0; j < 64; ++j) EXPECT_NEAR(e.spectrum[j], expected[j], 1e-9) << j;
    EXPECT_EQ(e.LineParams[4], 0.0);  // order 2: nothing from entry 4 on
}

}  // namespace
