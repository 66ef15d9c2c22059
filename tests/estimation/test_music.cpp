#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine_fixture.h"
#include "estimation/music.h"
#include "platform/linalg/lapack.h"

namespace {

constexpr double kTruncatedPi = 3.14159265358979;

// An engine whose MUSIC buffers are allocated for M, K and N (the block length is irrelevant).
std::unique_ptr<TestEngine> MusicEngine(int M, int K, int N) {
    auto engine = std::make_unique<TestEngine>(256, 2, ESTIMATOR_MUSIC);
    FreeWorkBuffers(*engine);
    engine->matrixOrder = M;
    engine->sinusoidCount = K;
    engine->pointCount = N;
    AllocateWorkBuffers(*engine);
    return engine;
}

// Reconfigures the MUSIC buffers of an existing engine, as the setters renew them.
void Reconfigure(TestEngine& engine, int M, int K, int N) {
    FreeWorkBuffers(engine);
    engine.matrixOrder = M;
    engine.sinusoidCount = K;
    engine.pointCount = N;
    AllocateWorkBuffers(engine);
}

std::vector<double> RandomBlock(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& value : x) value = normal(generator);
    return x;
}

constexpr double kUnitRoundoff = std::numeric_limits<double>::epsilon() / 2.0;

// The rounding bound on |En^T a(w)| for the noise vectors in the M x noise matrix En, whichever
// order the sums take: each steering entry cos/sin(m w) is off by (pi M + 2) u (the rounded
// argument m w and the function itself), and each coordinate sum_m e_pm a_m by M + 2 roundings of
// sum_m |e_pm| beyond that; the squares, their sum and the root add a few roundings of the length.
double ProjectionLengthBound(const double* En, int M, int noise, double length) {
    const double perEntry = (kTruncatedPi * M + 2.0 + M + 2.0) * kUnitRoundoff;
    double squares = 0.0;
    for (int p = 0; p < noise; ++p) {
        double magnitudes = 0.0;
        for (int m = 0; m < M; ++m) magnitudes += std::fabs(En[p * M + m]);
        squares += 2.0 * (perEntry * magnitudes) * (perEntry * magnitudes);  // real and imaginary
    }
    return std::sqrt(squares) + (noise + 4.0) * kUnitRoundoff * length;
}

// The length |En^T a(w)| that a spectrum value stands for: 0 where the effect writes 0.
double LengthOf(double spectrumValue) { return spectrumValue == 0.0 ? 0.0 : 1.0 / spectrumValue; }

// The pseudo-spectrum computed independently: covariance from explicit forward and backward
// snapshot vectors, every eigenpair from DSYEV, and the steering products in plain loops. It gives
// the projection length |En^T a(w_k)| of every grid point (the spectrum is its reciprocal) and a
// bound on how far any correct computation's length may lie from it.
struct ReferenceLengths {
    std::vector<double> length;
    double bound = 0.0;
};

ReferenceLengths ReferenceSpectrum(const std::vector<double>& x, int M, int K, int N) {
    const int n = static_cast<int>(x.size());
    const int L = n - M + 1;
    std::vector<double> R(static_cast<std::size_t>(M * M), 0.0);
    std::vector<double> forward(static_cast<std::size_t>(M)), backward(static_cast<std::size_t>(M));
    for (int t = M - 1; t < n; ++t) {
        for (int m = 0; m < M; ++m) {
            forward[static_cast<std::size_t>(m)] = x[static_cast<std::size_t>(t - m)];
            backward[static_cast<std::size_t>(m)] = x[static_cast<std::size_t>(t - M + 1 + m)];
        }
        for (int r = 0; r < M; ++r) {
            for (int c = 0; c < M; ++c) {
                R[static_cast<std::size_t>(c * M + r)] +=
                    (forward[static_cast<std::size_t>(r)] * forward[static_cast<std::size_t>(c)] +
                     backward[static_cast<std::size_t>(r)] *
                         backward[static_cast<std::size_t>(c)]) /
                    (2.0 * L);
            }
        }
    }
    // Each entry of R sums 2L terms whose magnitudes add up to at most sqrt(R_rr R_cc) (Cauchy-
    // Schwarz), and the eigensolver is backward stable: R is known to dR in the 2-norm.
    double largestDiagonal = 0.0;
    double trace = 0.0;
    for (int m = 0; m < M; ++m) {
        largestDiagonal = std::max(largestDiagonal, R[static_cast<std::size_t>(m * M + m)]);
        trace += R[static_cast<std::size_t>(m * M + m)];
    }
    const double dR = ((2.0 * L + 4.0) * M * largestDiagonal + 8.0 * M * trace) * kUnitRoundoff;

    std::vector<double> lambda(static_cast<std::size_t>(M)), work(static_cast<std::size_t>(3 * M));
    const int lwork = 3 * M;
    int info = -1;
    dsyev_("V", "L", &M, R.data(), &M, lambda.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    const int noise = M - K;
    ReferenceLengths out;
    out.length.resize(static_cast<std::size_t>(N));
    double largest = 0.0;
    for (int k = 0; k < N; ++k) {
        const double w = k * (kTruncatedPi / (N - 1));
        double power = 0.0;
        for (int p = 0; p < noise; ++p) {
            std::complex<double> projection = 0.0;
            for (int m = 0; m < M; ++m) {
                projection += R[static_cast<std::size_t>(p * M + m)] *
                              std::complex<double>(std::cos(m * w), -std::sin(m * w));
            }
            power += std::norm(projection);
        }
        out.length[static_cast<std::size_t>(k)] = std::sqrt(power);
        largest = std::max(largest, std::sqrt(power));
    }
    // Both noise subspaces lie within dR / (gap - dR) of the exact one (Davis-Kahan), so the
    // projections of a steering vector (length sqrt(M)) differ by twice that; where the gap is
    // within rounding, the subspace and every length (at most sqrt(M)) are rounding alone.
    const double gap =
        lambda[static_cast<std::size_t>(noise)] - lambda[static_cast<std::size_t>(noise - 1)];
    const double subspace = gap > 4.0 * dR ? 2.0 * dR / (gap - dR) * std::sqrt(M) : std::sqrt(M);
    out.bound = subspace + 2.0 * ProjectionLengthBound(R.data(), M, noise, largest);
    return out;
}

TEST(Music, AgreesWithAnIndependentComputation) {
    struct Case {
        int M, K, N, n;
    };
    const Case cases[] = {
        {10, 4, 2048, 64}, {4, 2, 33, 16}, {6, 1, 100, 40}, {3, 2, 7, 3},
        {12, 11, 64, 80},  {2, 1, 2, 5},   {8, 3, 501, 20}, {10, 4, 2048, 64},
    };
    // One engine for all cases: its buffers are renewed between them, so a stale steering matrix
    // would show.
    auto engine = MusicEngine(10, 4, 2048);
    unsigned seed = 100;
    for (const Case& c : cases) {
        Reconfigure(*engine, c.M, c.K, c.N);
        for (int trial = 0; trial < 3; ++trial) {
            const std::vector<double> x = RandomBlock(c.n, seed++);
            ASSERT_EQ(MusicPseudoSpectrum(*engine, c.M, x.data(), c.n, c.K, c.N, engine->spectrum),
                      0);
            // Lengths, not their reciprocals: where a length is at rounding level (a persymmetric
            // noise vector vanishes at 0 and pi) its reciprocal is rounding alone.
            const ReferenceLengths expected = ReferenceSpectrum(x, c.M, c.K, c.N);
            // The blocks are well-conditioned: the bound leaves the comparison its strength.
            ASSERT_LT(expected.bound, 1e-9) << "M " << c.M << " K " << c.K << " n " << c.n;
            for (int k = 0; k < c.N; ++k) {
                ASSERT_NEAR(LengthOf(engine->spectrum[k]),
                            expected.length[static_cast<std::size_t>(k)], expected.bound)
                    << "M " << c.M << " K " << c.K << " N " << c.N << " point " << k;
            }
        }
    }
}

TEST(Music, RealSinusoidPeaksNextToItsFrequency) {
    const int M = 4, K = 2, N = 512, n = 64;
    auto engine = MusicEngine(M, K, N);
    const double step = kTruncatedPi / (N - 1);
    for (double w0 : {0.3, 1.0, 2.2, 2.9}) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int t = 0; t < n; ++t) x[static_cast<std::size_t>(t)] = 0.7 * std::cos(w0 * t + 0.4);
        ASSERT_EQ(MusicPseudoSpectrum(*engine, M, x.data(), n, K, N, engine->spectrum), 0);
        int peak = 0;
        for (int k = 1; k < N; ++k) {
            if (engine->spectrum[k] > engine->spectrum[peak]) peak = k;
        }
        EXPECT_LE(std::fabs(peak * step - w0), step) << w0;
    }
}

TEST(Music, EarlyReturnsLeaveTheSpectrumUntouched) {
    struct Case {
        const char* why;
        int M, K, N, n;
    };
    const Case cases[] = {
        {"no noise subspace", 4, 4, 16, 32},
        {"block shorter than the order", 10, 4, 16, 9},
        {"empty block", 10, 4, 16, 0},
        {"one grid point", 10, 4, 1, 64},
    };
    for (const Case& c : cases) {
        auto engine = MusicEngine(c.M, c.K, c.N);
        const std::vector<double> x = RandomBlock(64, 7);
        std::vector<double> spectrum(static_cast<std::size_t>(c.N) + 1, 42.0);
        EXPECT_EQ(MusicPseudoSpectrum(*engine, c.M, x.data(), c.n, c.K, c.N, spectrum.data()), -1)
            << c.why;
        for (double value : spectrum) EXPECT_EQ(value, 42.0) << c.why;
    }
}

// Pisarenko (M = K+1): one noise vector e, spectrum[k] = 1 / |e^T a(w_k)|. Grid point 0 uses the
// all-ones steering vector: 1 over the norm of the column sums of En; N = 2 puts the last point at
// pi_t.
TEST(Music, PisarenkoAndTheGridEnds) {
    struct Case {
        int M, K, N;
    };
    const Case cases[] = {{5, 4, 2}, {5, 4, 300}, {8, 3, 2}, {8, 3, 64}};
    for (const Case& c : cases) {
        auto engine = MusicEngine(c.M, c.K, c.N);
        const std::vector<double> x = RandomBlock(40, static_cast<unsigned>(c.M * 100 + c.N));
        ASSERT_EQ(MusicPseudoSpectrum(*engine, c.M, x.data(), 40, c.K, c.N, engine->spectrum), 0);
        const int noise = c.M - c.K;
        const double* En = engine->noiseSubspace;
        for (int k : {0, c.N - 1}) {
            const double w = k == 0 ? 0.0 : kTruncatedPi;
            double power = 0.0;
            for (int p = 0; p < noise; ++p) {
                std::complex<double> sum = 0.0;
                for (int m = 0; m < c.M; ++m) sum += En[p * c.M + m] * std::polar(1.0, -m * w);
                power += std::norm(sum);
                double length = 0.0;
                for (int m = 0; m < c.M; ++m) length += En[p * c.M + m] * En[p * c.M + m];
                EXPECT_NEAR(length, 1.0, 1e-12);
            }
            // The same noise vectors on both sides: only the projection's rounding differs. The
            // lengths are compared, as at rounding level (a persymmetric noise vector vanishes at
            // 0 and pi) the reciprocal is rounding alone.
            const double length = std::sqrt(power);
            EXPECT_NEAR(LengthOf(engine->spectrum[k]), length,
                        2.0 * ProjectionLengthBound(En, c.M, noise, length))
                << "M " << c.M << " N " << c.N << " point " << k;
        }
        // The smallest eigenvalues come first, ascending.
        for (int p = 1; p < noise; ++p)
            EXPECT_LE(engine->eigenvalues[p - 1], engine->eigenvalues[p]);
    }
}

TEST(Music, ProjectionOfLengthZeroGivesZeroNotInfinity) {
    // A constant block with M = 2: R is all equal entries, the noise vector is (1, -1)/sqrt(2),
    // orthogonal to the all-ones steering vector of grid point 0.
    auto engine = MusicEngine(2, 1, 3);
    const std::vector<double> x(16, 0.25);
    ASSERT_EQ(MusicPseudoSpectrum(*engine, 2, x.data(), 16, 1, 3, engine->spectrum), 0);
    ASSERT_EQ(engine->noiseSubspace[0], -engine->noiseSubspace[1]);
    EXPECT_EQ(engine->spectrum[0], 0.0);
    // At w = pi_t the steering vector is (1, -1) up to rounding: length about 1 (sqrt(2)/sqrt(2)).
    EXPECT_NEAR(engine->spectrum[2], 1.0 / std::sqrt(2.0), 1e-12);
}

TEST(Music, NonFiniteBlockFailsAndTheNextBlockRecovers) {
    auto engine = MusicEngine(10, 4, 64);
    std::vector<double> x = RandomBlock(64, 3);
    const double clean = x[20];
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        x[20] = bad;
        std::vector<double> spectrum(64, 42.0);
        EXPECT_EQ(MusicPseudoSpectrum(*engine, 10, x.data(), 64, 4, 64, spectrum.data()), -1)
            << bad;
        for (double value : spectrum) EXPECT_EQ(value, 42.0) << bad;
    }
    x[20] = clean;
    ASSERT_EQ(MusicPseudoSpectrum(*engine, 10, x.data(), 64, 4, 64, engine->spectrum), 0);
    const ReferenceLengths expected = ReferenceSpectrum(x, 10, 4, 64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(LengthOf(engine->spectrum[k]), expected.length[static_cast<std::size_t>(k)],
                    expected.bound)
            << k;
    }
}

}  // namespace
