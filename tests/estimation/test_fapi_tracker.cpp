// FAPI tracker: the square-root routines, the reset rule and the caller's repeat, the recursion's
// invariants, K = 1, each step against a reference made of general matrix products, and the
// ring-of-columns window against a plainly moving window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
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
//
// The reference carries beside each value a first-order bound on its rounding error (running
// error analysis): whatever order a kernel sums in, a product's entry is off by at most
// gamma(k) times the sum of the magnitudes of its k terms, plus its inputs' bounds carried through
// |A| err(B) + err(A) |B|; inverses and square roots carry the bounds through their own
// conditioning. The tracker performs the same operations in its own order from the same state,
// so both lie within the bound of the exact step, and they may differ by twice the bound.

using Matrix = std::vector<double>;

constexpr double kUnitRoundoff = std::numeric_limits<double>::epsilon() / 2.0;

double Gamma(int k) { return k * kUnitRoundoff / (1.0 - k * kUnitRoundoff); }

// A value and the bound on its rounding error, entry by entry, both column-major.
struct Tracked {
    Matrix v, err;
};

Tracked Exact(Matrix values) {
    Tracked t{std::move(values), {}};
    t.err.assign(t.v.size(), 0.0);
    return t;
}

Tracked Zeros(int count) { return Exact(Matrix(static_cast<std::size_t>(count), 0.0)); }

// Entries [first, last) of a tracked value, and two tracked values one after the other.
Tracked Part(const Tracked& t, int first, int last) {
    return {Matrix(t.v.begin() + first, t.v.begin() + last),
            Matrix(t.err.begin() + first, t.err.begin() + last)};
}

Tracked Join(Tracked a, const Tracked& b) {
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    a.err.insert(a.err.end(), b.err.begin(), b.err.end());
    return a;
}

// A matrix operand: its values and bounds from an offset, with its leading dimension.
struct Operand {
    const double* v;
    const double* err;
    int ld;
};

Operand Of(const Tracked& t, int ld, int offset = 0) {
    return {t.v.data() + offset, t.err.data() + offset, ld};
}

// Entry (i, l) of op(A) in storage of leading dimension ld.
std::size_t At(char trans, int i, int l, int ld) {
    return static_cast<std::size_t>(trans == 'N' ? i + l * ld : l + i * ld);
}

// C := alpha op(A) op(B) + beta C through DGEMM, column-major, C of leading dimension m; the
// bound follows from the magnitudes of the k + 1 terms of each entry.
void Product(char transA, char transB, int m, int n, int k, double alpha, Operand a, Operand b,
             double beta, Tracked& c) {
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            double terms = 0.0;
            double carried = 0.0;
            for (int l = 0; l < k; ++l) {
                const double ail = std::fabs(a.v[At(transA, i, l, a.ld)]);
                const double blj = std::fabs(b.v[At(transB, l, j, b.ld)]);
                terms += ail * blj;
                carried +=
                    ail * b.err[At(transB, l, j, b.ld)] + a.err[At(transA, i, l, a.ld)] * blj;
            }
            const std::size_t ij = static_cast<std::size_t>(i + j * m);
            const double old = beta == 0.0 ? 0.0 : std::fabs(beta) * std::fabs(c.v[ij]);
            const double oldErr = beta == 0.0 ? 0.0 : std::fabs(beta) * c.err[ij];
            c.err[ij] =
                std::fabs(alpha) * (carried + Gamma(k + 2) * terms) + oldErr + Gamma(k + 2) * old;
        }
    }
    dgemm_(&transA, &transB, &m, &n, &k, &alpha, a.v, &a.ld, b.v, &b.ld, &beta, c.v.data(), &m, 1,
           1);
}

// Adds value to entry i: one more rounding.
void AddTo(Tracked& t, int i, double value) {
    t.v[i] += value;
    t.err[i] += kUnitRoundoff * std::fabs(t.v[i]);
}

// |A| B |C| for 2 x 2 matrices, B already non-negative.
Matrix AbsSandwich(const Matrix& a, const Matrix& b, const Matrix& c) {
    Matrix out(4, 0.0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 2; ++p)
                for (int q = 0; q < 2; ++q)
                    out[i + 2 * j] +=
                        std::fabs(a[i + 2 * p]) * b[p + 2 * q] * std::fabs(c[q + 2 * j]);
    return out;
}

// The inverse `inverse` of the 2 x 2 matrix a: a perturbation dA moves it by about
// A^-1 dA A^-1, and the inversion itself is backward stable (a few roundings of each entry of A).
Tracked InverseBound(const Tracked& a, Matrix inverse) {
    Matrix perturbation(4);
    for (int i = 0; i < 4; ++i)
        perturbation[i] = a.err[i] + 8.0 * kUnitRoundoff * std::fabs(a.v[i]);
    Tracked out{std::move(inverse), {}};
    out.err = AbsSandwich(out.v, perturbation, out.v);
    for (int i = 0; i < 4; ++i) out.err[i] += 4.0 * kUnitRoundoff * std::fabs(out.v[i]);
    return out;
}

Tracked Inverse(const Tracked& a) {
    const double det = a.v[0] * a.v[3] - a.v[1] * a.v[2];
    return InverseBound(a, {a.v[3] / det, -a.v[1] / det, -a.v[2] / det, a.v[0] / det});
}

// The principal square root S of the symmetric 2 x 2 matrix a (upper entry read). In the
// eigenbasis Q of a, a perturbation dA moves S by (Q^T dA Q)_ij / (s_i + s_j); and never by more
// than |dA|^(1/2), which bounds it where an eigenvalue is near zero.
Tracked SquareRoot(const Tracked& a) {
    Tracked out{Matrix(4), {}};
    SymSqrt2x2Copy(a.v.data(), out.v.data());
    const double a00 = a.v[0], a01 = a.v[2], a11 = a.v[3];
    double size = 0.0;
    for (double value : {a00, a01, a01, a11}) size += value * value;
    Matrix perturbation(4);
    double norm = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int upper = i == 1 ? 2 : i;
        perturbation[i] = a.err[upper] + 16.0 * kUnitRoundoff * std::sqrt(size);
        norm += perturbation[i] * perturbation[i];
    }
    const double angle = 0.5 * std::atan2(2.0 * a01, a00 - a11);
    const Matrix q = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)};
    const Matrix qt = {q[0], q[2], q[1], q[3]};
    const double mean = 0.5 * (a00 + a11);
    const double radius = std::hypot(0.5 * (a00 - a11), a01);
    const double root[2] = {std::sqrt(std::max(mean + radius, 0.0)),
                            std::sqrt(std::max(mean - radius, 0.0))};
    const double cap = std::sqrt(std::sqrt(norm));
    Matrix inBasis = AbsSandwich(qt, perturbation, q);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            double& entry = inBasis[i + 2 * j];
            const double sum = root[i] + root[j];
            entry = entry < cap * sum ? entry / sum : cap;
        }
    out.err = AbsSandwich(q, inBasis, qt);
    for (int i = 0; i < 4; ++i) out.err[i] += 4.0 * kUnitRoundoff * std::fabs(out.v[i]);
    return out;
}

// v / (1 - |nu|^2).
Tracked ScaledByNuComplement(const Tracked& v, const Tracked& nu) {
    double norm2 = 0.0;
    double norm2Err = 0.0;
    for (std::size_t i = 0; i < nu.v.size(); ++i) {
        norm2 += nu.v[i] * nu.v[i];
        norm2Err += 2.0 * std::fabs(nu.v[i]) * nu.err[i] +
                    Gamma(static_cast<int>(nu.v.size())) * nu.v[i] * nu.v[i];
    }
    const double complement = 1.0 - norm2;
    const double complementErr = norm2Err + kUnitRoundoff * std::fabs(complement);
    Tracked out = Zeros(static_cast<int>(v.v.size()));
    for (std::size_t i = 0; i < v.v.size(); ++i) {
        out.v[i] = v.v[i] / complement;
        out.err[i] = v.err[i] / std::fabs(complement) +
                     std::fabs(out.v[i]) * (complementErr / std::fabs(complement) + kUnitRoundoff);
    }
    return out;
}

struct ReferenceState {
    Tracked W, Z, Yw, Omega, Phi, nu, u;
    double J0, J1;
};

ReferenceState Snapshot(const EngineState& e, int n, int K) {
    return {Exact(Copy(e.basis, n * K)),
            Exact(Copy(e.inverseCorrelation, K * K)),
            Exact(Copy(e.compressedWindow, K * n)),
            Exact(Copy(e.omega, K * K)),
            Exact(Copy(e.EspritMatrix, K * K)),
            Exact(Copy(e.lastBasisRow, K)),
            Exact(Copy(e.omegaNu, K)),
            e.newestWeight,
            e.oldestWeight};
}

// What the reference step decides about the gain system: well-conditioned (the state is
// updated), ill-conditioned (the state is stale), or within rounding of the limit, where rounding
// alone decides and either answer is right.
enum class Gain { kSound, kIllConditioned, kAtTheLimit };

// One step for the arriving vector x and the leaving vector xo, in the order of the algorithm's
// description.
Gain ReferenceStep(ReferenceState& s, const double* x, const double* xo, int n, int K) {
    const int m = n - 1;
    Matrix xt(x, x + n);
    xt.insert(xt.end(), xo, xo + n);
    const Tracked Xt = Exact(xt);
    Tracked Y = Zeros(K * 2);
    Product('T', 'N', K, 2, n, 1.0, Of(s.W, n), Of(Xt, n), 0.0, Y);
    const Tracked Y2 = Join(Part(Y, 0, K), Part(s.Yw, 0, K));
    const Tracked Ywp = Join(Part(s.Yw, K, K * n), Part(Y, 0, K));
    Tracked H = Zeros(K * 2);
    Product('N', 'N', K, 2, K, 1.0, Of(s.Z, K), Of(Y2, K), 0.0, H);
    Tracked Cy = Zeros(4);
    Product('T', 'N', 2, 2, K, 1.0, Of(Y, K), Of(H, K), 0.0, Cy);
    AddTo(Cy, 0, s.J0);
    AddTo(Cy, 3, s.J1);

    // rc = 1 / (|Cy| |Cy^-1|) in the 1-norm moves by at most |dCy| (1/|Cy| + |Cy^-1|) relative.
    const int two = 2;
    double work[8];
    int iwork[2], pivots[2], info = 0;
    Matrix lu = Cy.v;
    const double norm = dlange_("1", &two, &two, lu.data(), &two, work, 1);
    dgetrf_(&two, &two, lu.data(), &two, pivots, &info);
    double rc = 0.0;
    dgecon_("1", &two, lu.data(), &two, &norm, &rc, work, iwork, &info, 1);
    if (std::isnan(rc)) return Gain::kIllConditioned;
    const double errNorm = std::max(Cy.err[0] + Cy.err[1], Cy.err[2] + Cy.err[3]);
    const double rcErr = rc * (errNorm * (1.0 / norm + 1.0 / (rc * norm)) + 16.0 * kUnitRoundoff);
    if (std::fabs(rc - 0.01) <= 2.0 * rcErr) return Gain::kAtTheLimit;
    if (rc < 0.01) return Gain::kIllConditioned;
    dgetri_(&two, lu.data(), &two, pivots, work, &two, &info);
    const Tracked Gam = InverseBound(Cy, lu);
    Tracked G = Zeros(K * 2);
    Product('N', 'N', K, 2, 2, 1.0, Of(H, K), Of(Gam, 2), 0.0, G);

    Tracked Ecov = Zeros(4);
    Product('T', 'N', 2, 2, n, 1.0, Of(Xt, n), Of(Xt, n), 0.0, Ecov);
    Product('T', 'N', 2, 2, K, -1.0, Of(Y, K), Of(Y, K), 1.0, Ecov);
    const Tracked E = SquareRoot(Ecov);
    Tracked GtG = Zeros(4), EtGtG = Zeros(4), F = Zeros(4);
    Product('T', 'N', 2, 2, K, 1.0, Of(G, K), Of(G, K), 0.0, GtG);
    Product('T', 'N', 2, 2, 2, 1.0, Of(E, 2), Of(GtG, 2), 0.0, EtGtG);
    Product('N', 'N', 2, 2, 2, 1.0, Of(EtGtG, 2), Of(E, 2), 0.0, F);
    AddTo(F, 0, 1.0);
    AddTo(F, 3, 1.0);
    const Tracked S = SquareRoot(F);
    for (int i = 0; i < 4; ++i) {
        const int transposed = (i % 2) * 2 + i / 2;
        F.v[i] += S.v[transposed];
        F.err[i] += S.err[transposed] + kUnitRoundoff * std::fabs(F.v[i]);
    }
    const Tracked T = Inverse(F);
    Tracked P = Zeros(4), Tau = Zeros(4), Eta = Zeros(4);
    Product('N', 'N', 2, 2, 2, 1.0, Of(E, 2), Of(T, 2), 0.0, P);
    Product('N', 'T', 2, 2, 2, 1.0, Of(P, 2), Of(E, 2), 0.0, Tau);
    Product('N', 'N', 2, 2, 2, -1.0, Of(GtG, 2), Of(Tau, 2), 0.0, Eta);
    AddTo(Eta, 0, 1.0);
    AddTo(Eta, 3, 1.0);

    Tracked GT = Zeros(K * 2), M = Zeros(2 * n);
    Product('N', 'N', K, 2, 2, 1.0, Of(G, K), Of(Tau, 2), 0.0, GT);
    Product('T', 'N', 2, n, K, 1.0, Of(GT, K), Of(Ywp, K), 0.0, M);
    s.Yw = Ywp;
    Product('N', 'N', K, n, 2, -1.0, Of(G, K), Of(M, 2), 1.0, s.Yw);
    Tracked Yp = GT, Hp = Zeros(K * 2), Ep = Zeros(n * 2);
    Product('N', 'N', K, 2, 2, 1.0, Of(Y, K), Of(Eta, 2), 1.0, Yp);
    Product('T', 'N', K, 2, K, 1.0, Of(s.Z, K), Of(Yp, K), 0.0, Hp);
    Product('N', 'N', n, 2, K, -1.0, Of(s.W, n), Of(Yp, K), 0.0, Ep);
    Product('N', 'N', n, 2, 2, 1.0, Of(Xt, n), Of(Eta, 2), 1.0, Ep);
    Tracked Psi1 = Zeros(K * 2), Psi2 = Zeros(K * 2), P2 = Zeros(4);  // Wup, Wdown, Eup, Edown
    Product('T', 'N', K, 2, m, 1.0, Of(s.W, n), Of(Ep, n, 1), 0.0, Psi1);
    Product('T', 'N', K, 2, m, 1.0, Of(s.W, n, 1), Of(Ep, n), 0.0, Psi2);
    Product('T', 'N', 2, 2, m, 1.0, Of(Ep, n, 1), Of(Ep, n), 0.0, P2);
    Product('N', 'T', n, K, 2, 1.0, Of(Ep, n), Of(G, K), 1.0, s.W);

    Tracked Q = Zeros(4), D = Zeros(K * 2), R = Zeros(4), Eps = Zeros(K * 2);
    Product('T', 'N', 2, 2, K, 1.0, Of(Hp, K), Of(G, K), 0.0, Q);
    Product('N', 'N', K, 2, 2, 1.0, Of(G, K), Of(Q, 2), 0.0, D);
    Product('N', 'N', K, 2, K, 1.0, Of(s.Z, K), Of(G, K), -1.0, D);
    const Tracked EtaInv = Inverse(Eta);
    Product('N', 'N', 2, 2, 2, 1.0, Of(Tau, 2), Of(EtaInv, 2), 0.0, R);
    Product('N', 'T', K, 2, 2, 1.0, Of(D, K), Of(R, 2), 0.0, Eps);
    Product('N', 'T', K, K, 2, 1.0, Of(Eps, K), Of(G, K), 1.0, s.Z);
    Product('N', 'T', K, K, 2, -1.0, Of(G, K), Of(Hp, K), 1.0, s.Z);
    for (std::size_t i = 0; i < s.Z.v.size(); ++i) {
        s.Z.v[i] *= 1.0101010101010102;
        s.Z.err[i] = s.Z.err[i] * 1.0101010101010102 + kUnitRoundoff * std::fabs(s.Z.v[i]);
    }

    Tracked D2 = Psi2;
    Product('N', 'N', K, 2, 2, 1.0, Of(G, K), Of(P2, 2), 1.0, D2);
    Product('N', 'T', K, K, 2, 1.0, Of(Psi1, K), Of(G, K), 1.0, s.Omega);
    Product('N', 'T', K, K, 2, 1.0, Of(G, K), Of(D2, K), 1.0, s.Omega);

    const Tracked sOld = ScaledByNuComplement(s.u, s.nu);
    const Tracked A5 = Join(Join(G, Psi1), s.nu);
    for (int j = 0; j < K; ++j) {
        s.nu.v[j] = s.W.v[j * n + n - 1];
        s.nu.err[j] = s.W.err[j * n + n - 1];
    }
    Product('T', 'N', K, 1, K, 1.0, Of(s.Omega, K), Of(s.nu, K), 0.0, s.u);
    const Tracked sNew = ScaledByNuComplement(s.u, s.nu);
    Tracked B5 = Zeros(K * 5);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < K; ++i) {
            const double ep = Ep.v[j * n + n - 1];
            const double product = sNew.v[i] * ep;
            double& value = B5.v[j * K + i];
            value = product + D2.v[j * K + i];
            B5.err[j * K + i] = std::fabs(sNew.v[i]) * Ep.err[j * n + n - 1] +
                                sNew.err[i] * std::fabs(ep) + D2.err[j * K + i] +
                                kUnitRoundoff * (std::fabs(product) + std::fabs(value));
        }
    std::copy(G.v.begin(), G.v.end(), B5.v.begin() + 2 * K);
    std::copy(G.err.begin(), G.err.end(), B5.err.begin() + 2 * K);
    for (int i = 0; i < K; ++i) {
        B5.v[4 * K + i] = sNew.v[i] - sOld.v[i];
        B5.err[4 * K + i] = sNew.err[i] + sOld.err[i] + kUnitRoundoff * std::fabs(B5.v[4 * K + i]);
    }
    Product('N', 'T', K, K, 5, 1.0, Of(A5, K), Of(B5, K), 1.0, s.Phi);
    return Gain::kSound;
}

// Each entry of a within twice its bound of the reference: both are within the bound of the
// exact step.
void ExpectWithinBound(const Matrix& a, const Tracked& reference, const char* name, int step) {
    ASSERT_EQ(a.size(), reference.v.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_LE(std::fabs(a[i] - reference.v[i]), 2.0 * reference.err[i])
            << name << "[" << i << "] at step " << step << ": " << a[i] << " against "
            << reference.v[i];
    }
}

// Every step of the tracker agrees with the reference step within the rounding bound, from the
// same state, for line counts on both sides of the unrolled small-K loops and window lengths with
// and without a remainder after the four-way sums; spikes make the tracker reset now and then.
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
            const Gain gain = ReferenceStep(reference, x, leaving.data(), n, K);
            const bool reset = FapiTrackerStep(e, x, n, K);
            if (gain != Gain::kAtTheLimit) {
                ASSERT_EQ(reset, gain == Gain::kIllConditioned) << "step " << i;
            }
            if (reset) {
                ++resets;
                FapiTrackerStep(e, x, n, K);
                continue;
            }
            if (gain != Gain::kSound) continue;
            ++compared;
            ExpectWithinBound(Copy(e.basis, n * K), reference.W, "W", i);
            ExpectWithinBound(Copy(e.inverseCorrelation, K * K), reference.Z, "Z", i);
            ExpectWithinBound(Copy(e.compressedWindow, K * n), reference.Yw, "Yw", i);
            ExpectWithinBound(Copy(e.omega, K * K), reference.Omega, "Omega", i);
            ExpectWithinBound(Copy(e.EspritMatrix, K * K), reference.Phi, "Phi", i);
            ExpectWithinBound(Copy(e.lastBasisRow, K), reference.nu, "nu", i);
            ExpectWithinBound(Copy(e.omegaNu, K), reference.u, "u", i);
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
