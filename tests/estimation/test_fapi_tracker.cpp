// FAPI tracker: the square-root routines, the reset rule and the caller's repeat, the recursion's
// invariants, K = 1, each step against a reference made of general matrix products, and the
// ring-of-columns window against a plainly moving window.

#include <gtest/gtest.h>

#include <algorithm>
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

// ---- A plain reference step: every product of the step as one general matrix product ----

using Matrix = std::vector<double>;

// C := alpha op(A) op(B) + beta C through DGEMM, column-major.
void Product(char transA, char transB, int m, int n, int k, double alpha, const double* a, int lda,
             const double* b, int ldb, double beta, double* c, int ldc) {
    dgemm_(&transA, &transB, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

Matrix Inverse(const Matrix& a) {
    const double det = a[0] * a[3] - a[1] * a[2];
    return {a[3] / det, -a[1] / det, -a[2] / det, a[0] / det};
}

struct ReferenceState {
    Matrix W, Z, Yw, Omega, Phi, nu, u;
    double J0, J1;
};

ReferenceState Snapshot(const EngineState& e, int n, int K) {
    return {Copy(e.basis, n * K),
            Copy(e.inverseCorrelation, K * K),
            Copy(e.compressedWindow, K * n),
            Copy(e.omega, K * K),
            Copy(e.EspritMatrix, K * K),
            Copy(e.lastBasisRow, K),
            Copy(e.omegaNu, K),
            e.newestWeight,
            e.oldestWeight};
}

// One step for the arriving vector x and the leaving vector xo, in the order of the algorithm's
// description. Returns true where the gain system is ill-conditioned (the state is then stale).
bool ReferenceStep(ReferenceState& s, const double* x, const double* xo, int n, int K) {
    const int m = n - 1;
    Matrix Xt(x, x + n);
    Xt.insert(Xt.end(), xo, xo + n);
    Matrix Y(K * 2);
    Product('T', 'N', K, 2, n, 1.0, s.W.data(), n, Xt.data(), n, 0.0, Y.data(), K);
    Matrix Y2(Y.begin(), Y.begin() + K);
    Y2.insert(Y2.end(), s.Yw.begin(), s.Yw.begin() + K);
    Matrix Ywp(s.Yw.begin() + K, s.Yw.end());
    Ywp.insert(Ywp.end(), Y.begin(), Y.begin() + K);
    Matrix H(K * 2);
    Product('N', 'N', K, 2, K, 1.0, s.Z.data(), K, Y2.data(), K, 0.0, H.data(), K);
    Matrix Cy(4);
    Product('T', 'N', 2, 2, K, 1.0, Y.data(), K, H.data(), K, 0.0, Cy.data(), 2);
    Cy[0] += s.J0;
    Cy[3] += s.J1;

    const int two = 2;
    double work[8];
    int iwork[2], pivots[2], info = 0;
    const double norm = dlange_("1", &two, &two, Cy.data(), &two, work, 1);
    dgetrf_(&two, &two, Cy.data(), &two, pivots, &info);
    double rc = 0.0;
    dgecon_("1", &two, Cy.data(), &two, &norm, &rc, work, iwork, &info, 1);
    if (rc < 0.01 || std::isnan(rc)) return true;
    dgetri_(&two, Cy.data(), &two, pivots, work, &two, &info);
    Matrix G(K * 2);
    Product('N', 'N', K, 2, 2, 1.0, H.data(), K, Cy.data(), 2, 0.0, G.data(), K);

    Matrix E(4);
    Product('T', 'N', 2, 2, n, 1.0, Xt.data(), n, Xt.data(), n, 0.0, E.data(), 2);
    Product('T', 'N', 2, 2, K, -1.0, Y.data(), K, Y.data(), K, 1.0, E.data(), 2);
    SymSqrt2x2(E.data());
    Matrix GtG(4), EtGtG(4), F(4);
    Product('T', 'N', 2, 2, K, 1.0, G.data(), K, G.data(), K, 0.0, GtG.data(), 2);
    Product('T', 'N', 2, 2, 2, 1.0, E.data(), 2, GtG.data(), 2, 0.0, EtGtG.data(), 2);
    Product('N', 'N', 2, 2, 2, 1.0, EtGtG.data(), 2, E.data(), 2, 0.0, F.data(), 2);
    F[0] += 1.0;
    F[3] += 1.0;
    Matrix S(4);
    SymSqrt2x2Copy(F.data(), S.data());
    F = {F[0] + S[0], F[1] + S[2], F[2] + S[1], F[3] + S[3]};
    const Matrix T = Inverse(F);
    Matrix P(4), Tau(4), Eta(4);
    Product('N', 'N', 2, 2, 2, 1.0, E.data(), 2, T.data(), 2, 0.0, P.data(), 2);
    Product('N', 'T', 2, 2, 2, 1.0, P.data(), 2, E.data(), 2, 0.0, Tau.data(), 2);
    Product('N', 'N', 2, 2, 2, -1.0, GtG.data(), 2, Tau.data(), 2, 0.0, Eta.data(), 2);
    Eta[0] += 1.0;
    Eta[3] += 1.0;

    Matrix GT(K * 2), M(2 * n);
    Product('N', 'N', K, 2, 2, 1.0, G.data(), K, Tau.data(), 2, 0.0, GT.data(), K);
    Product('T', 'N', 2, n, K, 1.0, GT.data(), K, Ywp.data(), K, 0.0, M.data(), 2);
    s.Yw = Ywp;
    Product('N', 'N', K, n, 2, -1.0, G.data(), K, M.data(), 2, 1.0, s.Yw.data(), K);
    Matrix Yp = GT, Hp(K * 2), Ep(n * 2);
    Product('N', 'N', K, 2, 2, 1.0, Y.data(), K, Eta.data(), 2, 1.0, Yp.data(), K);
    Product('T', 'N', K, 2, K, 1.0, s.Z.data(), K, Yp.data(), K, 0.0, Hp.data(), K);
    Product('N', 'N', n, 2, K, -1.0, s.W.data(), n, Yp.data(), K, 0.0, Ep.data(), n);
    Product('N', 'N', n, 2, 2, 1.0, Xt.data(), n, Eta.data(), 2, 1.0, Ep.data(), n);
    Matrix Psi1(K * 2), Psi2(K * 2), P2(4);  // Wup, Wdown, Eup and Edown as offset views
    Product('T', 'N', K, 2, m, 1.0, s.W.data(), n, Ep.data() + 1, n, 0.0, Psi1.data(), K);
    Product('T', 'N', K, 2, m, 1.0, s.W.data() + 1, n, Ep.data(), n, 0.0, Psi2.data(), K);
    Product('T', 'N', 2, 2, m, 1.0, Ep.data() + 1, n, Ep.data(), n, 0.0, P2.data(), 2);
    Product('N', 'T', n, K, 2, 1.0, Ep.data(), n, G.data(), K, 1.0, s.W.data(), n);

    Matrix Q(4), D(K * 2), R(4), Eps(K * 2);
    Product('T', 'N', 2, 2, K, 1.0, Hp.data(), K, G.data(), K, 0.0, Q.data(), 2);
    Product('N', 'N', K, 2, 2, 1.0, G.data(), K, Q.data(), 2, 0.0, D.data(), K);
    Product('N', 'N', K, 2, K, 1.0, s.Z.data(), K, G.data(), K, -1.0, D.data(), K);
    const Matrix EtaInv = Inverse(Eta);
    Product('N', 'N', 2, 2, 2, 1.0, Tau.data(), 2, EtaInv.data(), 2, 0.0, R.data(), 2);
    Product('N', 'T', K, 2, 2, 1.0, D.data(), K, R.data(), 2, 0.0, Eps.data(), K);
    Product('N', 'T', K, K, 2, 1.0, Eps.data(), K, G.data(), K, 1.0, s.Z.data(), K);
    Product('N', 'T', K, K, 2, -1.0, G.data(), K, Hp.data(), K, 1.0, s.Z.data(), K);
    for (double& z : s.Z) z *= 1.0101010101010102;

    Matrix D2 = Psi2;
    Product('N', 'N', K, 2, 2, 1.0, G.data(), K, P2.data(), 2, 1.0, D2.data(), K);
    Product('N', 'T', K, K, 2, 1.0, Psi1.data(), K, G.data(), K, 1.0, s.Omega.data(), K);
    Product('N', 'T', K, K, 2, 1.0, G.data(), K, D2.data(), K, 1.0, s.Omega.data(), K);

    auto scaled = [K](const Matrix& v, const Matrix& nu) {
        double norm2 = 0.0;
        for (double value : nu) norm2 += value * value;
        Matrix out(K);
        for (int i = 0; i < K; ++i) out[i] = v[i] / (1.0 - norm2);
        return out;
    };
    const Matrix sOld = scaled(s.u, s.nu);
    Matrix A5 = G;
    A5.insert(A5.end(), Psi1.begin(), Psi1.end());
    A5.insert(A5.end(), s.nu.begin(), s.nu.end());
    for (int j = 0; j < K; ++j) s.nu[j] = s.W[j * n + n - 1];
    Product('T', 'N', K, 1, K, 1.0, s.Omega.data(), K, s.nu.data(), K, 0.0, s.u.data(), K);
    const Matrix sNew = scaled(s.u, s.nu);
    Matrix B5(K * 5);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < K; ++i) B5[j * K + i] = sNew[i] * Ep[j * n + n - 1] + D2[j * K + i];
    std::copy(G.begin(), G.end(), B5.begin() + 2 * K);
    for (int i = 0; i < K; ++i) B5[4 * K + i] = sNew[i] - sOld[i];
    Product('N', 'T', K, K, 5, 1.0, A5.data(), K, B5.data(), K, 1.0, s.Phi.data(), K);
    return false;
}

// |a - b| within tolerance times the largest magnitude of b.
void ExpectClose(const Matrix& a, const Matrix& b, double tolerance, const char* name, int step) {
    double scale = 0.0;
    for (double value : b) scale = std::max(scale, std::fabs(value));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance * scale) << name << "[" << i << "] at step " << step;
}

// Every step of the tracker agrees with the reference step to rounding, from the same state, for
// line counts on both sides of the unrolled small-K loops and window lengths with and without a
// remainder after the four-way sums; spikes make the tracker reset now and then.
TEST(FapiTracker, StepMatchesGeneralProductsToRounding) {
    struct Case {
        int n, K;
    };
    for (const Case& c :
         {Case{16, 1}, Case{17, 3}, Case{16, 4}, Case{19, 8}, Case{21, 9}, Case{16, 13}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " K " << c.K);
        const int n = c.n;
        const int K = c.K;
        LineEngine setup(ESTIMATOR_ESPRIT, n, K);
        EngineState& e = setup.engine;
        std::vector<double> samples = Tones(300 + n, 0, 0.05, 7);
        for (int t = 150; t < 150 + n; ++t) samples[t] = 60.0;
        int compared = 0;
        int resets = 0;
        for (int i = 0; i < 300; ++i) {
            const double* x = samples.data() + i;
            ReferenceState reference = Snapshot(e, n, K);
            const std::vector<double> leaving = Copy(DataWindowColumn(e, n, 0), n);
            const bool referenceReset = ReferenceStep(reference, x, leaving.data(), n, K);
            const bool reset = FapiTrackerStep(e, x, n, K);
            ASSERT_EQ(reset, referenceReset) << "step " << i;
            if (reset) {
                ++resets;
                FapiTrackerStep(e, x, n, K);
                continue;
            }
            ++compared;
            ExpectClose(Copy(e.basis, n * K), reference.W, 1e-10, "W", i);
            ExpectClose(Copy(e.inverseCorrelation, K * K), reference.Z, 1e-10, "Z", i);
            ExpectClose(Copy(e.compressedWindow, K * n), reference.Yw, 1e-10, "Yw", i);
            ExpectClose(Copy(e.omega, K * K), reference.Omega, 1e-10, "Omega", i);
            ExpectClose(Copy(e.EspritMatrix, K * K), reference.Phi, 1e-10, "Phi", i);
            ExpectClose(Copy(e.lastBasisRow, K), reference.nu, 1e-10, "nu", i);
            ExpectClose(Copy(e.omegaNu, K), reference.u, 1e-10, "u", i);
        }
        EXPECT_GT(compared, 250);
        EXPECT_GT(resets, 0);
    }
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
