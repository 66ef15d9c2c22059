// ESPRIT line parameters from a given ESPRIT matrix, and the line-to-spectrum builder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "estimation/esprit.h"
#include "platform/linalg/lapack.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.141592653589793;

struct Line {
    double frequency;
    double amplitude;
};

struct BinCase {
    const char* name;
    double fs;
    std::vector<Line> lines;
    std::vector<std::pair<int, double>> bins;  // the only non-zero bins: index, value
};

// N = 8 bins, fs = 1500 Hz, full scale 2: bin b = 2f/fs * 8 rounded half up.
TEST(LinesToSpectrum, PlacesLinesIntoBins) {
    const int N = 8;
    const std::vector<BinCase> cases = {
        {"plain line", 1500.0, {{375.0, 0.25}}, {{4, 0.5}}},
        {"Nyquist, zero, negative and NaN are skipped",
         1500.0,
         {{750.0, 1.0}, {0.0, 1.0}, {-300.0, 1.0}, {NaN, 1.0}},
         {}},
        {"half way rounds up", 1500.0, {{234.375, 1.0}}, {{3, 2.0}}},
        {"just below half way rounds down", 1500.0, {{234.37, 1.0}}, {{2, 2.0}}},
        {"bin 0 is not drawn", 1500.0, {{40.0, 1.0}}, {}},
        {"bin N is dropped", 1500.0, {{740.0, 1.0}}, {}},
        {"the later of two lines in one bin wins",
         1500.0,
         {{370.0, 0.75}, {380.0, 0.125}},
         {{4, 0.25}}},
        // A decaying pole's line gets amplitude 0: it writes nothing, in its bin or elsewhere.
        {"a silenced line after a true line in the same bin keeps the line",
         1500.0,
         {{370.0, 0.75}, {380.0, 0.0}, {560.0, 0.0}},
         {{4, 1.5}}},
        {"a zero sample rate skips every line", 0.0, {{375.0, 1.0}, {10.0, 1.0}}, {}},
    };
    for (const BinCase& c : cases) {
        LineEngine setup(ESTIMATOR_ESPRIT, 8, static_cast<int>(c.lines.size()), TRACKER_FAPI, N,
                         c.fs);
        EngineState& e = setup.engine;
        e.fullScale = 2.0;
        const int L = static_cast<int>(c.lines.size());
        std::vector<double> params(3 * L, 0.0);
        for (int i = 0; i < L; ++i) {
            params[i] = c.lines[i].frequency;
            params[L + i] = c.lines[i].amplitude;
        }
        std::vector<double> spectrum(2 * N, 7.0);
        LinesToSpectrum(e, params.data(), L, spectrum.data(), N);
        std::vector<double> expected(2 * N, 0.0);
        for (int i = N; i < 2 * N; ++i) expected[i] = 7.0;  // beyond N untouched
        for (const auto& [bin, value] : c.bins) expected[bin] = value;
        EXPECT_EQ(spectrum, expected) << c.name;
    }
}

TEST(LinesToSpectrum, StrideZeroClearsTheSpectrum) {
    LineEngine setup(ESTIMATOR_ESPRIT, 8, 2, TRACKER_FAPI, 8);
    std::vector<double> spectrum(8, 3.0);
    const double params[6] = {375.0, 100.0, 1.0, 1.0, 0.0, 0.0};
    LinesToSpectrum(setup.engine, params, 0, spectrum.data(), 8);
    EXPECT_EQ(spectrum, std::vector<double>(8, 0.0));
}

// K = 1, n = 2: V = [1; z], the Gram matrix is 1 + |z|^2 and c = (x0 + conj(z) x1) / (1 + |z|^2).
TEST(EspritLineParameters, SingleLineOverTwoSamples) {
    struct Case {
        double pole;
        double x0, x1;
        double frequency;
    };
    for (const Case& c : {Case{0.5, 1.0, 2.0, 0.0}, Case{-0.5, 1.0, -2.0, 750.0}}) {
        LineEngine setup(ESTIMATOR_ESPRIT, 2, 1);
        EngineState& e = setup.engine;
        e.EspritMatrix[0] = c.pole;
        const double x[2] = {c.x0, c.x1};
        double params[3] = {9.0, 9.0, 9.0};
        ASSERT_EQ(EspritLineParameters(e, 1, x, 2, params, 1500.0), 1);
        const double fit = (c.x0 + c.pole * c.x1) / (1.0 + c.pole * c.pole);
        EXPECT_DOUBLE_EQ(params[0], c.frequency);
        EXPECT_DOUBLE_EQ(params[1], 2.0 * std::fabs(fit));
        EXPECT_DOUBLE_EQ(params[2], fit < 0.0 ? PI : 0.0);
    }
}

// Known poles and a noiseless block made of them: frequencies, amplitudes and phases come back.
// The ESPRIT matrix is a similarity transform of two rotation blocks, so its eigenvalues are
// e^(+-i w1) and 0.98 e^(+-i w2) (one damped line, to leave the unit circle too).
TEST(EspritLineParameters, RecoversLinesOfKnownPoles) {
    const int n = 32;
    const int K = 4;
    const double fs = 1500.0;
    const double w1 = 2.0 * PI * 200.0 / fs;
    const double w2 = 2.0 * PI * 520.0 / fs;
    const double r2 = 0.98;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    const double blocks[16] = {std::cos(w1),
                               std::sin(w1),
                               0,
                               0,
                               -std::sin(w1),
                               std::cos(w1),
                               0,
                               0,
                               0,
                               0,
                               r2 * std::cos(w2),
                               r2 * std::sin(w2),
                               0,
                               0,
                               -r2 * std::sin(w2),
                               r2 * std::cos(w2)};
    // Phi = T B T^-1 with T = I + e_0 e_3^T (T^-1 = I - e_0 e_3^T).
    double phi[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double value = blocks[j * 4 + i];
            if (i == 0) value += blocks[j * 4 + 3];
            phi[j * 4 + i] = value;
        }
    for (int i = 0; i < 4; ++i) phi[3 * 4 + i] -= phi[0 * 4 + i];
    std::copy(phi, phi + 16, e.EspritMatrix);

    const double a1 = 0.7, p1 = 0.4, a2 = 0.3, p2 = -2.0;
    std::vector<double> x(n);
    for (int m = 0; m < n; ++m)
        x[m] = a1 * std::cos(w1 * m + p1) + a2 * std::pow(r2, m) * std::cos(w2 * m + p2);
    std::vector<double> params(3 * K);
    ASSERT_EQ(EspritLineParameters(e, K, x.data(), n, params.data(), fs), K);
    struct Expected {
        double frequency, amplitude, phase;
    };
    for (const Expected& line : {Expected{200.0, a1, p1}, Expected{-200.0, a1, -p1},
                                 Expected{520.0, a2, p2}, Expected{-520.0, a2, -p2}}) {
        int found = -1;
        for (int k = 0; k < K; ++k)
            if (std::fabs(params[k] - line.frequency) < 1e-6) found = k;
        ASSERT_GE(found, 0) << line.frequency;
        EXPECT_NEAR(params[K + found], line.amplitude, 1e-9) << line.frequency;
        EXPECT_NEAR(params[2 * K + found], line.phase, 1e-9) << line.frequency;
    }
}

// A steady line at 375 Hz and a pole of modulus 0.3 at 378 Hz fall into bin 32 of 64: the decaying
// pole gets amplitude 0 and draws nothing, so the line keeps its bin whichever pole the eigen
// solver lists last. The ESPRIT matrix is block diagonal, so the solver lists the poles block by
// block, and both orders are tried.
TEST(EspritLineParameters, SilencedPoleInTheBinOfALineKeepsTheLine) {
    const int n = 32;
    const int K = 4;
    const int N = 64;
    const double fs = 1500.0;
    const double w1 = 2.0 * PI * 375.0 / fs;
    const double w2 = 2.0 * PI * 378.0 / fs;
    const double r2 = 0.3;
    auto rotation = [](double radius, double w) {
        return std::vector<double>{radius * std::cos(w), radius * std::sin(w),
                                   -radius * std::sin(w), radius * std::cos(w)};
    };
    std::vector<double> x(n);
    for (int m = 0; m < n; ++m) x[m] = std::cos(w1 * m);  // amplitude 1: c = 1/2 at e^(+-i w1)
    for (bool lineFirst : {true, false}) {
        SCOPED_TRACE(lineFirst ? "line first" : "silenced pole first");
        LineEngine setup(ESTIMATOR_ESPRIT, n, K, TRACKER_FAPI, N, fs);
        EngineState& e = setup.engine;
        const std::vector<double> first = lineFirst ? rotation(1.0, w1) : rotation(r2, w2);
        const std::vector<double> second = lineFirst ? rotation(r2, w2) : rotation(1.0, w1);
        std::fill_n(e.EspritMatrix, K * K, 0.0);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                e.EspritMatrix[j * K + i] = first[j * 2 + i];
                e.EspritMatrix[(j + 2) * K + i + 2] = second[j * 2 + i];
            }
        std::vector<double> params(3 * K);
        ASSERT_EQ(EspritLineParameters(e, K, x.data(), n, params.data(), fs), K);
        std::vector<double> spectrum(N, -1.0);
        LinesToSpectrum(e, params.data(), K, spectrum.data(), N);
        // The fit of a noiseless line on well separated poles: c to rounding.
        EXPECT_NEAR(spectrum[32], 1.0, 1e-9);
        for (int j = 0; j < N; ++j) {
            if (j == 32) continue;
            EXPECT_EQ(spectrum[j], 0.0) << j;
        }
    }
}

// Two poles at 0: the Gram matrix is all ones, not positive definite. The fit fails: result 0,
// frequencies written (0 here), amplitudes and phases 0.
TEST(EspritLineParameters, GramMatrixNotPositiveDefinite) {
    LineEngine setup(ESTIMATOR_ESPRIT, 16, 2);
    EngineState& e = setup.engine;
    for (int i = 0; i < 4; ++i) e.EspritMatrix[i] = 0.0;
    std::vector<double> x(16, 1.0);
    std::vector<double> params(6, 5.0);
    EXPECT_EQ(EspritLineParameters(e, 2, x.data(), 16, params.data(), 1500.0), 0);
    EXPECT_EQ(params, std::vector<double>(6, 0.0));
}

// K must stay below n: otherwise nothing is fitted and no stale line survives.
TEST(EspritLineParameters, TooManyLinesForTheBlockClearsTheLines) {
    LineEngine setup(ESTIMATOR_ESPRIT, 4, 3);
    const double x[3] = {1.0, 0.5, 0.25};
    std::vector<double> params(9, 5.0);
    EXPECT_EQ(EspritLineParameters(setup.engine, 3, x, 3, params.data(), 1500.0), 0);
    EXPECT_EQ(params, std::vector<double>(9, 0.0));
}

// Poles 0.6 and 0.6 + 1e-8 over n = 16 give a Gram matrix that is positive definite but singular
// to working precision, so the solver reports K+1 and a solution; the fit still returns K with
// amplitudes.
TEST(EspritLineParameters, SingularToWorkingPrecisionStillGivesAmplitudes) {
    const int n = 16;
    const double poles[2] = {0.6, 0.6 + 1e-8};
    {  // the premise: the solver's status for that Gram matrix is K+1
        auto gramEntry = [&](double a, double b) {
            return complex_double{(1.0 - std::pow(a * b, n)) / (1.0 - a * b), 0.0};
        };
        complex_double gram[3] = {gramEntry(poles[0], poles[0]), gramEntry(poles[1], poles[0]),
                                  gramEntry(poles[1], poles[1])};
        complex_double factor[3];
        complex_double rhs[2] = {{1.0, 0.0}, {2.0, 0.0}};
        complex_double solution[2];
        complex_double work[4];
        double rwork[2], scale[2], rcond, ferr, berr;
        char equed = 'N';
        const int two = 2, one = 1;
        int info = 0;
        zppsvx_("E", "L", &two, &one, gram, factor, &equed, scale, rhs, &two, solution, &two,
                &rcond, &ferr, &berr, work, rwork, &info, 1, 1, 1);
        ASSERT_EQ(info, 3);
    }
    LineEngine setup(ESTIMATOR_ESPRIT, n, 2);
    EngineState& e = setup.engine;
    const double phi[4] = {poles[0], 0.0, 0.0, poles[1]};
    std::copy(phi, phi + 4, e.EspritMatrix);
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    x[1] = 0.5;
    std::vector<double> params(6, 0.0);
    EXPECT_EQ(EspritLineParameters(e, 2, x.data(), n, params.data(), 1500.0), 2);
    EXPECT_GT(params[2] + params[3], 0.0);
    for (double value : params) EXPECT_TRUE(std::isfinite(value));
}

// A pole whose squared modulus rounds to exactly 1 makes the closed form 0/0; its Gram entry is
// the sum of n ones instead, so the amplitudes stay finite.
TEST(EspritLineParameters, PoleOnTheUnitCircle) {
    const int n = 16;
    LineEngine setup(ESTIMATOR_ESPRIT, n, 2);
    EngineState& e = setup.engine;
    const double phi[4] = {0.0, 1.0, -1.0, 0.0};  // eigenvalues +-i exactly
    std::copy(phi, phi + 4, e.EspritMatrix);
    std::vector<double> x(n);
    for (int m = 0; m < n; ++m) x[m] = 0.8 * std::cos(PI / 2.0 * m + 0.3);
    std::vector<double> params(6, 0.0);
    ASSERT_EQ(EspritLineParameters(e, 2, x.data(), n, params.data(), 1500.0), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(std::fabs(params[k]), 375.0, 1e-9);
        EXPECT_NEAR(params[2 + k], 0.8, 1e-12);
        EXPECT_NEAR(std::fabs(params[4 + k]), 0.3, 1e-12);
    }
}

}  // namespace
