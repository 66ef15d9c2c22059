// Prony line parameters: full-rank and rank-deficient fits, an all-zero block, the polar power
// routines, conjugate pairs from real data, and a root at exactly 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/prony.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double FS = 1500.0;

struct Tone {
    double frequency, amplitude, phase;
};

std::vector<double> Tones(const std::vector<Tone>& tones, int n) {
    std::vector<double> x(n, 0.0);
    for (int t = 0; t < n; ++t)
        for (const Tone& tone : tones)
            x[t] += tone.amplitude * std::cos(2.0 * PI * tone.frequency / FS * t + tone.phase);
    return x;
}

// Each tone must appear as the pair +-f with amplitude A on both lines (the lines of a real tone
// A cos(w t + p) are (A/2) e^(+-ip) z^t, each with 2|h| = A).
void ExpectTones(const std::vector<double>& params, int L, const std::vector<Tone>& tones,
                 double tolerance) {
    for (const Tone& tone : tones)
        for (double sign : {1.0, -1.0}) {
            int found = -1;
            for (int k = 0; k < L; ++k)
                if (std::fabs(params[k] - sign * tone.frequency) < 1e-3) found = k;
            ASSERT_GE(found, 0) << sign * tone.frequency;
            EXPECT_NEAR(params[found], sign * tone.frequency, tolerance);
            EXPECT_NEAR(params[L + found], tone.amplitude, tolerance);
        }
}

TEST(PronyLineParameters, FullRankFitKeepsTheOrder) {
    const int n = 64;
    const int K = 4;
    LineEngine setup(ESTIMATOR_PRONY, n, K, TRACKER_FAPI, 256, FS);
    const std::vector<Tone> tones = {{200.0, 1.0, 0.3}, {450.0, 0.5, 1.0}};
    const std::vector<double> x = Tones(tones, n);
    std::vector<double> params(3 * K, 9.0);
    ASSERT_EQ(PronyLineParameters(setup.engine, x.data(), n, K, params.data(), FS), K);
    ExpectTones(params, K, tones, 1e-8);
    for (int i = 2 * K; i < 3 * K; ++i) EXPECT_EQ(params[i], 0.0);  // no phases
}

// One real tone is rank 2: with K = 4 the first fit has rank 2, the order drops to 2, and the
// lines occupy entries 0-1 and 2-3 while entries from 4 on stay 0.
TEST(PronyLineParameters, RankDeficientFitReturnsTheRank) {
    const int n = 64;
    const int K = 4;
    LineEngine setup(ESTIMATOR_PRONY, n, K, TRACKER_FAPI, 256, FS);
    const std::vector<Tone> tones = {{300.0, 0.8, -0.5}};
    const std::vector<double> x = Tones(tones, n);
    std::vector<double> params(3 * K, 9.0);
    ASSERT_EQ(PronyLineParameters(setup.engine, x.data(), n, K, params.data(), FS), 2);
    ExpectTones(params, 2, tones, 1e-8);
    for (int i = 4; i < 3 * K; ++i) EXPECT_EQ(params[i], 0.0) << i;

    // The spectrum shows exactly those lines, stride 2: one bin at +300 Hz.
    EngineState& e = setup.engine;
    PronyBlockSpectrum(e, x.data());
    const int N = e.pointCount;
    const int bin = static_cast<int>(std::floor(2.0 * 300.0 / FS * N + 0.5));
    for (int j = 0; j < N; ++j) {
        if (j == bin) {
            EXPECT_NEAR(e.spectrum[j], 0.8, 1e-8);
        } else {
            EXPECT_EQ(e.spectrum[j], 0.0) << j;
        }
    }
}

TEST(PronyLineParameters, AllZeroBlockFitsNothing) {
    const int n = 32;
    const int K = 4;
    LineEngine setup(ESTIMATOR_PRONY, n, K, TRACKER_FAPI, 256, FS);
    const std::vector<double> x(n, 0.0);
    std::vector<double> params(3 * K, 9.0);
    EXPECT_EQ(PronyLineParameters(setup.engine, x.data(), n, K, params.data(), FS), 0);
    EXPECT_EQ(params, std::vector<double>(3 * K, 0.0));
    std::vector<double> spectrum(256, 5.0);
    LinesToSpectrum(setup.engine, params.data(), 0, spectrum.data(), 256);
    EXPECT_EQ(spectrum, std::vector<double>(256, 0.0));
}

// Real data: the roots are real or come in conjugate pairs. A decaying real exponential gives a
// positive real root (frequency 0) and an alternating one a negative real root (+-fs/2); the
// builder draws none of these, nor the lower root of a pair.
TEST(PronyLineParameters, RealDataGiveRealRootsAndConjugatePairs) {
    const int n = 40;
    const int K = 4;
    LineEngine setup(ESTIMATOR_PRONY, n, K, TRACKER_FAPI, 256, FS);
    EngineState& e = setup.engine;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t)
        x[t] = std::pow(0.9, t) + std::pow(-0.8, t) + std::cos(2.0 * PI * 250.0 / FS * t);
    std::vector<double> params(3 * K, 0.0);
    ASSERT_EQ(PronyLineParameters(e, x.data(), n, K, params.data(), FS), K);
    std::vector<double> magnitudes;
    for (int k = 0; k < K; ++k) magnitudes.push_back(std::fabs(params[k]));
    std::sort(magnitudes.begin(), magnitudes.end());
    EXPECT_EQ(magnitudes[0], 0.0);
    EXPECT_NEAR(magnitudes[1], 250.0, 1e-8);
    EXPECT_NEAR(magnitudes[2], 250.0, 1e-8);
    EXPECT_NEAR(magnitudes[3], 750.0, 1e-8);
    double pairSum = 0.0;  // +250 and -250
    for (int k = 0; k < K; ++k)
        if (std::fabs(std::fabs(params[k]) - 250.0) < 1e-6) pairSum += params[k];
    EXPECT_NEAR(pairSum, 0.0, 1e-8);
    // The stored roots: one pair of conjugates, two real roots 0.9 and -0.8.
    std::vector<std::complex<double>> roots;
    for (int k = 0; k < K; ++k) roots.emplace_back(e.pronyRoots[k].re, e.pronyRoots[k].im);
    int real = 0;
    for (const auto& root : roots) {
        if (root.imag() == 0.0) {
            ++real;
            EXPECT_TRUE(std::fabs(root.real() - 0.9) < 1e-8 || std::fabs(root.real() + 0.8) < 1e-8);
        } else {
            EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                                    [&](const auto& other) { return other == std::conj(root); }));
        }
    }
    EXPECT_EQ(real, 2);

    std::vector<double> spectrum(e.pointCount);
    LinesToSpectrum(e, params.data(), K, spectrum.data(), e.pointCount);
    int drawn = 0;
    for (double value : spectrum) drawn += value != 0.0;
    EXPECT_EQ(drawn, 1);  // only +250 Hz
}

// An impulse: order 1, coefficient 0, so the root is exactly 0. Its powers are 1, 0, 0, ..., and
// the amplitude fit gives h = 1 instead of NaN.
TEST(PronyLineParameters, RootAtExactlyZero) {
    const int n = 16;
    LineEngine setup(ESTIMATOR_PRONY, n, 1, TRACKER_FAPI, 256, FS);
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    std::vector<double> params(3, 9.0);
    ASSERT_EQ(PronyLineParameters(setup.engine, x.data(), n, 1, params.data(), FS), 1);
    EXPECT_EQ(setup.engine.vandermonde[0].re, 1.0);
    for (int t = 1; t < n; ++t) EXPECT_EQ(setup.engine.vandermonde[t].re, 0.0);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_DOUBLE_EQ(params[1], 2.0);
}

TEST(ComplexPower, MatchesTheDefinition) {
    struct Case {
        int m;
        double re, im, expectedRe, expectedIm;
    };
    for (const Case& c :
         {Case{3, -1.0, 0.0, -1.0, 0.0}, Case{2, -1.0, 0.0, 1.0, 0.0}, Case{1, 0.0, 1.0, 0.0, 1.0},
          Case{1, -0.0, 1.0, 0.0, 1.0}, Case{1, -0.0, -2.0, 0.0, -2.0}, Case{0, 0.0, 0.0, 1.0, 0.0},
          Case{5, 0.0, 0.0, 0.0, 0.0}, Case{0, -3.0, 2.0, 1.0, 0.0}}) {
        EXPECT_NEAR(ComplexPowerRe(c.m, c.re, c.im), c.expectedRe, 1e-15) << c.m << " " << c.re;
        EXPECT_NEAR(ComplexPowerIm(c.m, c.re, c.im), c.expectedIm, 1e-15) << c.m << " " << c.re;
    }
    // Every quadrant and a range of exponents against the complex power of the library.
    for (const std::complex<double> z : {std::complex<double>(0.9, 0.3),
                                         {-0.7, 0.5},
                                         {-0.6, -0.6},
                                         {0.2, -1.1},
                                         {0.0, -0.95},
                                         {-1.02, 0.0}}) {
        for (int m = 0; m < 64; ++m) {
            const std::complex<double> expected = std::pow(z, m);
            const double scale = std::abs(expected) + 1e-300;
            EXPECT_NEAR(ComplexPowerRe(m, z.real(), z.imag()), expected.real(), 1e-13 * scale)
                << z << m;
            EXPECT_NEAR(ComplexPowerIm(m, z.real(), z.imag()), expected.imag(), 1e-13 * scale)
                << z << m;
        }
    }
}

}  // namespace
