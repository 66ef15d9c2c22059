// FAPI tracker: the square-root routines, the reset rule and the caller's repeat, the recursion's
// invariants, K = 1, and the ring-of-columns window against a plainly moving window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "estimation/fapi_tracker.h"
#include "platform/linalg/lapack.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void ExpectResetState(const EngineState& e, int n, int K) {
    for (int i = 0; i < n * n; ++i) ASSERT_EQ(e.dataWindow[i], 0.0) << i;
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < n; ++i) ASSERT_EQ(e.basis[j * n + i], i == j ? 1.0 : 0.0);
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < K; ++i) {
            ASSERT_EQ(e.inverseCorrelation[j * K + i], i == j ? 1.0 : 0.0);
            ASSERT_EQ(e.omega[j * K + i], i + 1 == j ? 1.0 : 0.0);
            ASSERT_EQ(e.EspritMatrix[j * K + i], i + 1 == j ? 1.0 : 0.0);
        }
    for (int i = 0; i < K * n; ++i) ASSERT_EQ(e.compressedWindow[i], 0.0);
    for (int i = 0; i < K; ++i) {
        ASSERT_EQ(e.omegaNu[i], 0.0);
        ASSERT_EQ(e.lastBasisRow[i], 0.0);
    }
}

// Phi = Omega + nu u^T / (1 - |nu|^2) and Omega = Wup^T Wdown, to within tolerance.
void ExpectInvariants(const EngineState& e, int n, int K, double tolerance) {
    double nuNorm2 = 0.0;
    for (int i = 0; i < K; ++i) nuNorm2 += e.lastBasisRow[i] * e.lastBasisRow[i];
    for (int j = 0; j < K; ++j) {
        for (int i = 0; i < K; ++i) {
            double shiftProduct = 0.0;
            for (int r = 0; r + 1 < n; ++r)
                shiftProduct += e.basis[i * n + r] * e.basis[j * n + r + 1];
            EXPECT_NEAR(e.omega[j * K + i], shiftProduct, tolerance) << i << "," << j;
            const double phi =
                e.omega[j * K + i] + e.lastBasisRow[i] * e.omegaNu[j] / (1.0 - nuNorm2);
            EXPECT_NEAR(e.EspritMatrix[j * K + i], phi, tolerance) << i << "," << j;
        }
    }
}

std::vector<double> Tones(int count, long start, double noise, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<double> samples(count);
    for (int t = 0; t < count; ++t) {
        const double time = static_cast<double>(start + t);
        samples[t] = std::cos(0.8 * time + 0.2) + 0.6 * std::cos(2.1 * time - 1.0) + gauss(rng);
    }
    return samples;
}

TEST(SymSqrt2x2, PrincipalRootOfPositiveDefiniteMatrices) {
    struct Case {
        double a00, a01, a11;
    };
    for (const Case& c : {Case{4.0, 0.0, 9.0}, Case{5.0, 2.0, 3.0}, Case{1.0, -0.999, 1.0},
                          Case{1e-8, 0.0, 1e8}, Case{2.0, 0.0, 2.0}}) {
        double a[4] = {c.a00, c.a01, c.a01, c.a11};
        SymSqrt2x2(a);
        // The root is symmetric, positive definite, and squares back to the matrix.
        EXPECT_NEAR(a[1], a[2], 1e-14 * (std::fabs(c.a00) + std::fabs(c.a11)));
        EXPECT_GT(a[0], 0.0);
        EXPECT_GT(a[0] * a[3] - a[1] * a[2], 0.0);
        const double square[4] = {a[0] * a[0] + a[2] * a[1], a[1] * a[0] + a[3] * a[1],
                                  a[0] * a[2] + a[2] * a[3], a[1] * a[2] + a[3] * a[3]};
        const double scale = std::fabs(c.a00) + std::fabs(c.a11);
        EXPECT_NEAR(square[0], c.a00, 1e-13 * scale);
        EXPECT_NEAR(square[1], c.a01, 1e-13 * scale);
        EXPECT_NEAR(square[2], c.a01, 1e-13 * scale);
        EXPECT_NEAR(square[3], c.a11, 1e-13 * scale);
    }
    double diagonal[4] = {4.0, 0.0, 0.0, 9.0};
    SymSqrt2x2(diagonal);
    EXPECT_DOUBLE_EQ(diagonal[0], 2.0);
    EXPECT_DOUBLE_EQ(diagonal[3], 3.0);
    EXPECT_EQ(diagonal[1], 0.0);
    EXPECT_EQ(diagonal[2], 0.0);
}

TEST(SymSqrt2x2, NegativeEigenvalueGivesNaN) {
    double a[4] = {1.0, 2.0, 2.0, 1.0};  // eigenvalues -1 and 3
    SymSqrt2x2(a);
    for (double value : a) EXPECT_TRUE(std::isnan(value));
}

TEST(SymSqrt2x2, LowerEntryIsNeverRead) {
    double reference[4] = {5.0, 2.0, 2.0, 3.0};
    SymSqrt2x2(reference);
    for (double lower : {-7.0, 1e300, NaN}) {
        double a[4] = {5.0, lower, 2.0, 3.0};
        SymSqrt2x2(a);
        EXPECT_EQ(std::memcmp(a, reference, sizeof a), 0) << lower;
    }
}

TEST(SymSqrt2x2, CopyLeavesSourceAlone) {
    const double source[4] = {5.0, 2.0, 2.0, 3.0};
    double copy[4] = {};
    double inPlace[4] = {5.0, 2.0, 2.0, 3.0};
    SymSqrt2x2Copy(source, copy);
    SymSqrt2x2(inPlace);
    EXPECT_EQ(std::memcmp(copy, inPlace, sizeof copy), 0);
    EXPECT_EQ(source[0], 5.0);
    EXPECT_EQ(source[1], 2.0);
    EXPECT_EQ(source[3], 3.0);
}

// From the reset state a vector x gives Cy = diag(|x(0..K-1)|^2 + J0, J1), whose reciprocal
// condition number is min/max of the diagonal magnitudes. With J1 = -1 and |x0|^2 + J0 = 100 it
// is exactly 0.01: no reset; a hair above 100 resets.
TEST(FapiTracker, ResetsBelowConditionLimitButNotAtIt) {
    const int n = 6;
    const int K = 1;
    {  // the premise: the condition estimator gives exactly 0.01 for diag(100, -1)
        double cy[4] = {100.0, 0.0, 0.0, -1.0};
        const int two = 2;
        int pivots[2];
        int info = 0;
        dgetrf_(&two, &two, cy, &two, pivots, &info);
        const double norm = 100.0;
        double rcond = 0.0;
        double work[8];
        int iwork[2];
        dgecon_("1", &two, cy, &two, &norm, &rcond, work, iwork, &info, 1);
        ASSERT_EQ(rcond, 0.01);
    }
    for (const double j0 : {19.0, 19.000001}) {
        LineEngine setup(ESTIMATOR_ESPRIT, n, K);
        EngineState& e = setup.engine;
        e.newestWeight = j0;
        e.oldestWeight = -1.0;
        const double x[n] = {9.0, 1.0, 2.0, 3.0, 4.0, 5.0};
        const bool reset = FapiTrackerStep(e, x, n, K);
        EXPECT_EQ(reset, j0 > 19.0) << j0;
        if (reset) {
            ExpectResetState(e, n, K);
        } else {
            EXPECT_EQ(DataWindowColumn(e, n, n - 1)[0], 9.0);
        }
    }
}

TEST(FapiTracker, SecondCallAfterResetStartsFromZeroWindowWithTheVector) {
    const int n = 8;
    const int K = 2;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    // A large inverse correlation makes Cy ill-conditioned for this vector; the reset state is not.
    for (int i = 0; i < K; ++i) e.inverseCorrelation[i * K + i] = 1000.0;
    const std::vector<double> x = Tones(n, 0, 0.0, 1);
    ASSERT_TRUE(FapiTrackerStep(e, x.data(), n, K));
    ExpectResetState(e, n, K);
    ASSERT_FALSE(FapiTrackerStep(e, x.data(), n, K));
    const std::vector<double> window = LogicalWindow(e, n);
    for (int i = 0; i < n * (n - 1); ++i) EXPECT_EQ(window[i], 0.0) << i;
    for (int i = 0; i < n; ++i) EXPECT_EQ(window[n * (n - 1) + i], x[i]);
}

TEST(FapiTracker, SecondResetLeavesStateReset) {
    const int n = 8;
    const int K = 2;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    // |x|^2 far above |J1| makes Cy ill-conditioned even from the reset state.
    std::vector<double> x(n, 40.0);
    ASSERT_TRUE(FapiTrackerStep(e, x.data(), n, K));
    ASSERT_TRUE(FapiTrackerStep(e, x.data(), n, K));
    ExpectResetState(e, n, K);
}

// A NaN in the data makes rc NaN; that resets like an ill-conditioned step. Without the reset the
// NaN would stay in the state for good; with it the tracker recovers once the sample has passed.
TEST(FapiTracker, NaNDataResetsAndTrackerRecovers) {
    const int n = 8;
    const int K = 2;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    std::vector<double> samples = Tones(400, 0, 0.01, 2);
    for (int i = 0; i + n <= 100; ++i) FapiTrackerStep(e, samples.data() + i, n, K);
    std::vector<double> bad(samples.begin() + 100, samples.begin() + 100 + n);
    bad[0] = NaN;
    EXPECT_TRUE(FapiTrackerStep(e, bad.data(), n, K));
    ExpectResetState(e, n, K);

    samples[150] = NaN;
    for (int i = 101; i + n <= 400; ++i) {
        if (FapiTrackerStep(e, samples.data() + i, n, K))
            FapiTrackerStep(e, samples.data() + i, n, K);
    }
    for (int i = 0; i < n * K; ++i) ASSERT_TRUE(std::isfinite(e.basis[i]));
    ExpectInvariants(e, n, K, 1e-8);
}

TEST(FapiTracker, RecursionKeepsItsInvariants) {
    const int n = 16;
    const int K = 4;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    const std::vector<double> samples = Tones(400, 0, 0.05, 3);
    // First step from the reset state: sOld = 0 and the previous nu = 0, so Phi is Omega plus the
    // new correction term alone.
    ASSERT_FALSE(FapiTrackerStep(e, samples.data(), n, K));
    ExpectInvariants(e, n, K, 1e-12);
    for (int i = 1; i + n <= 400; ++i) {
        if (FapiTrackerStep(e, samples.data() + i, n, K))
            FapiTrackerStep(e, samples.data() + i, n, K);
    }
    ExpectInvariants(e, n, K, 1e-8);
    ExpectOrthonormalBasis(e, n, K, 1e-8);
}

// K = 1 tracks the dominant direction: for a constant signal the all-equal vector, and the 1 x 1
// ESPRIT matrix holds the pole at z = 1.
TEST(FapiTracker, SingleLineShapes) {
    const int n = 8;
    const int K = 1;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K);
    EngineState& e = setup.engine;
    EXPECT_EQ(e.EspritMatrix[0], 0.0);
    std::mt19937 rng(4);
    std::normal_distribution<double> gauss(0.0, 0.01);
    std::vector<double> samples(600);
    for (double& s : samples) s = 1.0 + gauss(rng);
    for (int i = 0; i + n <= 600; ++i) {
        if (FapiTrackerStep(e, samples.data() + i, n, K))
            FapiTrackerStep(e, samples.data() + i, n, K);
    }
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::fabs(e.basis[i]), 1.0 / std::sqrt(n), 1e-3);
    EXPECT_NEAR(e.EspritMatrix[0], 1.0, 1e-3);
}

// Rotates the ring so that physical column j is window column j: the layout of a window that
// moves all its columns by one at every step.
void MoveToPlainLayout(EngineState& e, int n) {
    const std::vector<double> window = LogicalWindow(e, n);
    std::memcpy(e.dataWindow, window.data(), window.size() * sizeof(double));
    e.dataWindowStart = 0;
}

// The ring gives the same numbers as a window whose columns move: engine `ring` keeps its ring,
// engine `moving` is put into the moving layout before every step; every result must agree bit
// for bit, through resets, and the window must equal a plainly moved reference.
TEST(FapiTracker, RingWindowMatchesMovingWindowExactly) {
    const int n = 8;
    const int K = 2;
    LineEngine ringSetup(ESTIMATOR_ESPRIT, n, K);
    LineEngine movingSetup(ESTIMATOR_ESPRIT, n, K);
    EngineState& ring = ringSetup.engine;
    EngineState& moving = movingSetup.engine;
    std::vector<double> samples = Tones(300, 0, 0.02, 5);
    for (int i = 120; i < 128; ++i) samples[i] = 60.0;  // forces resets along the way
    std::vector<double> reference(n * n, 0.0);
    int resets = 0;
    for (int i = 0; i + n <= 300; ++i) {
        const double* x = samples.data() + i;
        for (int repeat = 0; repeat < 2; ++repeat) {
            MoveToPlainLayout(moving, n);
            const bool ringReset = FapiTrackerStep(ring, x, n, K);
            const bool movingReset = FapiTrackerStep(moving, x, n, K);
            ASSERT_EQ(ringReset, movingReset) << i;
            std::memmove(reference.data(), reference.data() + n, n * (n - 1) * sizeof(double));
            std::memcpy(reference.data() + n * (n - 1), x, n * sizeof(double));
            if (ringReset) std::fill(reference.begin(), reference.end(), 0.0);
            ASSERT_EQ(LogicalWindow(ring, n), reference) << i;
            ASSERT_EQ(Copy(ring.basis, n * K), Copy(moving.basis, n * K)) << i;
            ASSERT_EQ(Copy(ring.EspritMatrix, K * K), Copy(moving.EspritMatrix, K * K)) << i;
            ASSERT_EQ(Copy(ring.omega, K * K), Copy(moving.omega, K * K)) << i;
            ASSERT_EQ(Copy(ring.inverseCorrelation, K * K), Copy(moving.inverseCorrelation, K * K));
            ASSERT_EQ(Copy(ring.compressedWindow, K * n), Copy(moving.compressedWindow, K * n));
            ASSERT_EQ(Copy(ring.lastBasisRow, K), Copy(moving.lastBasisRow, K));
            ASSERT_EQ(Copy(ring.omegaNu, K), Copy(moving.omegaNu, K));
            if (!ringReset) break;
            ++resets;
        }
    }
    EXPECT_GT(resets, 0);
}

}  // namespace
