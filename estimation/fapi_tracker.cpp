#include "estimation/fapi_tracker.h"

#include <cmath>
#include <cstring>

#include "estimation/work_buffers.h"
#include "platform/linalg/lapack.h"
#include "platform/vectorkit/hot_clones.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

constexpr int ONE = 1;
constexpr int TWO = 2;
constexpr double PLUS_ONE = 1.0;
constexpr double ZERO = 0.0;
// Rescaling of Z by the double nearest 1/0.99: a multiplication, not a division by 0.99.
constexpr double INVERSE_FORGETTING = 1.0101010101010102;
// Below this reciprocal condition number the 2 x 2 gain system counts as singular.
constexpr double MIN_GAIN_RCOND = 0.01;
// Off-diagonal residue above which the tridiagonal solver's leftover r is folded into the root.
constexpr double SQRT_RESIDUE_LIMIT = 2.220446049250313e-14;

// C := alpha op(A) op(B) + beta C, all column-major; op(A) is m x k, op(B) k x n.
void Gemm(char transA, char transB, int m, int n, int k, double alpha, const double* a, int lda,
          const double* b, int ldb, double beta, double* c, int ldc) {
    dgemm_(&transA, &transB, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

// Four doubles added lane by lane: the interleaved partial sums below, in vector registers.
typedef double Lane4 __attribute__((vector_size(4 * sizeof(double))));

[[gnu::always_inline]] inline void LoadLane4(const double* p, Lane4& v) {
    std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline double SumLanes(const Lane4& v) {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// c = A^T B for two skinny pairs: A and B are rows x 2 (ld lda and ldb), c is 2 x 2. The four sums
// are taken in one pass over the rows, each in four interleaved partial sums (vector lanes); a
// BLAS product of this shape costs more in packing and in its buffer-pool lock than in arithmetic.
VECTORKIT_HOT void SkinnyPairProduct(int rows, const double* a, int lda, const double* b, int ldb,
                                     double* c) {
    Lane4 sums[4] = {};  // c(0,0), c(1,0), c(0,1), c(1,1)
    int r = 0;
    for (; r + 4 <= rows; r += 4) {
        Lane4 a0, a1, b0, b1;
        LoadLane4(a + r, a0);
        LoadLane4(a + lda + r, a1);
        LoadLane4(b + r, b0);
        LoadLane4(b + ldb + r, b1);
        sums[0] += a0 * b0;
        sums[1] += a1 * b0;
        sums[2] += a0 * b1;
        sums[3] += a1 * b1;
    }
    for (; r < rows; ++r) {
        sums[0][0] += a[r] * b[r];
        sums[1][0] += a[lda + r] * b[r];
        sums[2][0] += a[r] * b[ldb + r];
        sums[3][0] += a[lda + r] * b[ldb + r];
    }
    for (int q = 0; q < 4; ++q) c[q] = SumLanes(sums[q]);
}

// Yw := Yw' - G (GT^T Yw') for the K x n compressed window, where Yw' is Yw shifted left by one
// column with `entering` as its last column. Column j is written only after column j+1 was read,
// so the shift and the update share the window in place.
[[gnu::always_inline]] inline void SlideCompressedWindowAnyK(double* Yw, const double* entering,
                                                             const double* G, const double* GT,
                                                             int n, int K) {
    for (int j = 0; j < n; ++j) {
        const double* source = j + 1 < n ? Yw + (j + 1) * K : entering;
        double* target = Yw + j * K;
        double m0 = 0.0;  // M(:,j) = GT^T Yw'(:,j)
        double m1 = 0.0;
        for (int k = 0; k < K; ++k) {
            m0 += GT[k] * source[k];
            m1 += GT[K + k] * source[k];
        }
        for (int k = 0; k < K; ++k) target[k] = source[k] - (G[k] * m0 + G[K + k] * m1);
    }
}

// The same for a K known at compile time: G, GT and each column are held in registers, so the
// loops unroll and no store has to be assumed to change them. The same sums in the same order.
template <int K>
[[gnu::always_inline]] inline void SlideCompressedWindowOf(double* Yw, const double* entering,
                                                           const double* G, const double* GT,
                                                           int n) {
    double g0[K], g1[K], t0[K], t1[K];
    for (int k = 0; k < K; ++k) {
        g0[k] = G[k];
        g1[k] = G[K + k];
        t0[k] = GT[k];
        t1[k] = GT[K + k];
    }
    for (int j = 0; j < n; ++j) {
        const double* source = j + 1 < n ? Yw + (j + 1) * K : entering;
        double column[K];
        for (int k = 0; k < K; ++k) column[k] = source[k];
        double m0 = 0.0;
        double m1 = 0.0;
        for (int k = 0; k < K; ++k) {
            m0 += t0[k] * column[k];
            m1 += t1[k] * column[k];
        }
        double* target = Yw + j * K;
        for (int k = 0; k < K; ++k) target[k] = column[k] - (g0[k] * m0 + g1[k] * m1);
    }
}

VECTORKIT_HOT void SlideCompressedWindow(double* Yw, const double* entering, const double* G,
                                         const double* GT, int n, int K) {
    switch (K) {
    case 1: return SlideCompressedWindowOf<1>(Yw, entering, G, GT, n);
    case 2: return SlideCompressedWindowOf<2>(Yw, entering, G, GT, n);
    case 3: return SlideCompressedWindowOf<3>(Yw, entering, G, GT, n);
    case 4: return SlideCompressedWindowOf<4>(Yw, entering, G, GT, n);
    case 5: return SlideCompressedWindowOf<5>(Yw, entering, G, GT, n);
    case 6: return SlideCompressedWindowOf<6>(Yw, entering, G, GT, n);
    case 7: return SlideCompressedWindowOf<7>(Yw, entering, G, GT, n);
    case 8: return SlideCompressedWindowOf<8>(Yw, entering, G, GT, n);
    default: return SlideCompressedWindowAnyK(Yw, entering, G, GT, n, K);
    }
}

// One basis column v of n entries: the four sums over r < n-1 of v(r) a(r+1), v(r) b(r+1),
// v(r+1) a(r) and v(r+1) b(r) (the column without its last or its first entry with the error pair
// shifted the other way), in four interleaved partial sums per result, then v += a g0 + b g1, in
// one pass. Each block of four entries is updated only after the sums have
// read it and the entry after it, so the sums see the column before the update.
[[gnu::always_inline]] inline void ShiftedDotsThenUpdate(double* v, const double* a,
                                                         const double* b, int n, double g0,
                                                         double g1, double* vaDown, double* vbDown,
                                                         double* vaUp, double* vbUp) {
    const int count = n - 1;
    Lane4 sums[4] = {};
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        Lane4 here, next, aNext, bNext, aHere, bHere;
        LoadLane4(v + r, here);
        LoadLane4(v + r + 1, next);
        LoadLane4(a + r + 1, aNext);
        LoadLane4(b + r + 1, bNext);
        LoadLane4(a + r, aHere);
        LoadLane4(b + r, bHere);
        sums[0] += here * aNext;
        sums[1] += here * bNext;
        sums[2] += next * aHere;
        sums[3] += next * bHere;
        const Lane4 updated = here + (aHere * g0 + bHere * g1);
        std::memcpy(v + r, &updated, sizeof updated);
    }
    const int updatedUpTo = r;
    for (; r < count; ++r) {
        sums[0][0] += v[r] * a[r + 1];
        sums[1][0] += v[r] * b[r + 1];
        sums[2][0] += v[r + 1] * a[r];
        sums[3][0] += v[r + 1] * b[r];
    }
    for (int i = updatedUpTo; i < n; ++i) v[i] += a[i] * g0 + b[i] * g1;
    *vaDown = SumLanes(sums[0]);
    *vbDown = SumLanes(sums[1]);
    *vaUp = SumLanes(sums[2]);
    *vbUp = SumLanes(sums[3]);
}

// E' = Xt Eta - W Y' (n x 2), in one pass over the rows with the K basis columns subtracted in
// order; Psi1 = Wup^T Edown and Psi2 = Wdown^T Eup, read in place (Wup and Wdown are the basis
// without its last and without its first row, Eup and Edown the same of E'); then the basis update
// W += E' G^T, each column in the same pass as its two sums. A K fixed at compile time (FixedK > 0)
// unrolls the loop over the columns; 0 takes K at run time. The same sums in the same order.
template <int FixedK>
[[gnu::always_inline]] inline void ErrorPairAndBasisUpdateOf(double* W, const double* Xt,
                                                             const double* Eta, const double* Yp,
                                                             const double* G, int n, int runtimeK,
                                                             double* Ep, double* Psi1,
                                                             double* Psi2) {
    const int K = FixedK > 0 ? FixedK : runtimeK;
    double* e0 = Ep;
    double* e1 = Ep + n;
    const double eta0 = Eta[0];
    const double eta1 = Eta[1];
    const double eta2 = Eta[2];
    const double eta3 = Eta[3];
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Lane4 newest, oldest;
        LoadLane4(Xt + i, newest);
        LoadLane4(Xt + n + i, oldest);
        Lane4 first = newest * eta0 + oldest * eta1;
        Lane4 second = newest * eta2 + oldest * eta3;
        for (int k = 0; k < K; ++k) {
            Lane4 w;
            LoadLane4(W + k * n + i, w);
            first -= w * Yp[k];
            second -= w * Yp[K + k];
        }
        std::memcpy(e0 + i, &first, sizeof first);
        std::memcpy(e1 + i, &second, sizeof second);
    }
    for (; i < n; ++i) {
        double first = Xt[i] * eta0 + Xt[n + i] * eta1;
        double second = Xt[i] * eta2 + Xt[n + i] * eta3;
        for (int k = 0; k < K; ++k) {
            const double w = W[k * n + i];
            first -= w * Yp[k];
            second -= w * Yp[K + k];
        }
        e0[i] = first;
        e1[i] = second;
    }
    for (int k = 0; k < K; ++k) {
        ShiftedDotsThenUpdate(W + k * n, e0, e1, n, G[k], G[K + k], Psi1 + k, Psi1 + K + k,
                              Psi2 + k, Psi2 + K + k);
    }
}

VECTORKIT_HOT void ErrorPairAndBasisUpdate(double* W, const double* Xt, const double* Eta,
                                           const double* Yp, const double* G, int n, int K,
                                           double* Ep, double* Psi1, double* Psi2) {
    switch (K) {
    case 1: return ErrorPairAndBasisUpdateOf<1>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 2: return ErrorPairAndBasisUpdateOf<2>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 3: return ErrorPairAndBasisUpdateOf<3>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 4: return ErrorPairAndBasisUpdateOf<4>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 5: return ErrorPairAndBasisUpdateOf<5>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 6: return ErrorPairAndBasisUpdateOf<6>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 7: return ErrorPairAndBasisUpdateOf<7>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    case 8: return ErrorPairAndBasisUpdateOf<8>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    default: return ErrorPairAndBasisUpdateOf<0>(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);
    }
}

// C := alpha op(A) op(B) + beta C for the step's small operands, whose every dimension is K or at
// most 5 (no dimension n): plain loops with the transposes fixed at compile time, because a BLAS
// call's fixed cost (and the buffer-pool lock it takes) is larger than their arithmetic. beta 0
// does not read c.
template <char transA, char transB>
void SmallProduct(int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                  int ldb, double beta, double* c, int ldc) {
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            double sum = 0.0;
            for (int l = 0; l < k; ++l) {
                const double left = transA == 'N' ? a[l * lda + i] : a[i * lda + l];
                const double right = transB == 'N' ? b[j * ldb + l] : b[l * ldb + j];
                sum += left * right;
            }
            double& out = c[j * ldc + i];
            out = beta == 0.0 ? alpha * sum : alpha * sum + beta * out;
        }
    }
}

// inverse = a^-1 by the explicit formula; the determinant is not tested.
void Inverse2x2(const double* a, double* inverse) {
    const double det = a[0] * a[3] - a[1] * a[2];
    inverse[0] = a[3] / det;
    inverse[1] = -a[1] / det;
    inverse[2] = -a[2] / det;
    inverse[3] = a[0] / det;
}

// dst = src / (1 - |nu|^2), the scale of the ESPRIT correction term; not guarded against |nu| = 1.
void ScaleByNuComplement(const double* src, const double* nu, int K, double* dst) {
    double norm = 0.0;
    vector_norm_l2(nu, K, &norm);
    const double complement = 1.0 - norm * norm;
    for (int i = 0; i < K; ++i) dst[i] = src[i] / complement;
}

}  // namespace

const double* DataWindowColumn(const EngineState& engine, int n, int j) {
    const int physical = (engine.dataWindowStart % n + j) % n;
    return engine.dataWindow + physical * n;
}

void DataWindowPush(EngineState& engine, const double* x, int n) {
    const int oldest = engine.dataWindowStart % n;
    vector_copy(x, engine.dataWindow + oldest * n, n);
    engine.dataWindowStart = (oldest + 1) % n;
}

void ResetSubspaceTrackers(EngineState& engine, int n, int K) {
    vector_zero(engine.dataWindow, n * n);
    engine.dataWindowStart = 0;
    vector_zero(engine.basis, n * K);
    SetLeadingIdentity(engine.basis, K, n);
    vector_zero(engine.inverseCorrelation, K * K);
    SetLeadingIdentity(engine.inverseCorrelation, K, K);
    vector_zero(engine.compressedWindow, K * n);
    vector_zero(engine.EspritMatrix, K * K);
    SetSuperdiagonal(engine.EspritMatrix, K);
    vector_zero(engine.omega, K * K);
    SetSuperdiagonal(engine.omega, K);
    vector_zero(engine.omegaNu, K);
    vector_zero(engine.lastBasisRow, K);
}

namespace {

// One step for a K fixed at compile time (FixedK > 0), so that the small products over K unroll,
// or taken at run time (0). The same sums in the same order either way.
template <int FixedK>
bool FapiTrackerStepOf(EngineState& engine, const double* x, int n, int runtimeK) {
    const int K = FixedK > 0 ? FixedK : runtimeK;
    EngineState& e = engine;
    double* W = e.basis;
    double* Z = e.inverseCorrelation;
    double* Yw = e.compressedWindow;
    double* Omega = e.omega;
    double* Phi = e.EspritMatrix;
    double* nu = e.lastBasisRow;
    double* u = e.omegaNu;
    double* Xt = e.dataPair;              // n x 2: [x, xo]
    double* Y = e.projectedPair;          // K x 2: [W^T x, W^T xo]
    double* Y2 = e.windowPair;            // K x 2: [W^T x, Yw(:,0)]
    double* H = e.gainInput;              // K x 2: Z Y2
    double* Hout = e.gainOutput;          // K x 2: Z^T Y'
    double* A5 = e.rankFiveLeft;          // K x 5: [G, Psi1, previous nu]
    double* G = A5;                       // K x 2, the gain
    double* Psi1 = A5 + 2 * K;            // K x 2
    double* B5 = e.rankFiveRight;         // K x 5: [sNew e^T + D2, G, sNew - sOld]
    double* Psi2 = e.lineWorkA;           // K x 2
    double* sOld = e.lineWorkB;           // K
    double* Eps = e.epsilonPair;          // K x 2
    double* D2 = e.deltaPair;             // K x 2
    double* workA = e.trackerWorkA;       // E' (n x 2)
    double* workB = e.trackerWorkB;       // GT / Y' / D (K x 2), condition work
    double* first = e.trackerWorkC;       // Cy, Gamma, GtG, EtaInv, P2 (2 x 2)
    double* second = e.trackerWorkC + 4;  // E^T GtG, S, T, Q, R (2 x 2)
    double* E = e.epsilonBlock;
    double* F = e.tauFactorBlock;  // F, then P
    double* Tau = e.tauBlock;
    double* Eta = e.etaBlock;
    const int nm1 = n - 1;

    // The arriving and the leaving vector, their projections, and the window's oldest column.
    const double* xo = DataWindowColumn(e, n, 0);
    vector_copy(x, Xt, n);
    vector_copy(xo, Xt + n, n);
    const char trans = 'T';
    dgemv_(&trans, &n, &K, &PLUS_ONE, W, &n, Xt, &ONE, &ZERO, Y, &ONE, 1);
    dgemv_(&trans, &n, &K, &PLUS_ONE, W, &n, Xt + n, &ONE, &ZERO, Y + K, &ONE, 1);
    vector_copy(Y, Y2, K);
    vector_copy(Yw, Y2 + K, K);

    // Slide the data window by one column (the compressed window slides in its update below).
    DataWindowPush(e, x, n);

    // The 2 x 2 gain system Cy = Y^T Z Y2 + diag(J0, J1).
    SmallProduct<'N', 'N'>(K, 2, K, 1.0, Z, K, Y2, K, 0.0, H, K);
    double* Cy = first;
    SmallProduct<'T', 'N'>(2, 2, K, 1.0, Y, K, H, K, 0.0, Cy, 2);
    Cy[0] += e.newestWeight;
    Cy[3] += e.oldestWeight;

    // Reset when Cy is ill-conditioned. A NaN estimate resets too: otherwise one NaN sample
    // would leave the state NaN for good.
    const char oneNorm = '1';
    double cyNorm = dlange_(&oneNorm, &TWO, &TWO, Cy, &TWO, workB, 1);
    int info = 0;
    dgetrf_(&TWO, &TWO, Cy, &TWO, e.luPivots, &info);
    double rcond = 0.0;
    int conditionIntWork[2];
    dgecon_(&oneNorm, &TWO, Cy, &TWO, &cyNorm, &rcond, workB, conditionIntWork, &info, 1);
    if (rcond < MIN_GAIN_RCOND || std::isnan(rcond)) {
        ResetSubspaceTrackers(e, n, K);
        return true;
    }

    // Gamma = Cy^-1, gain G = H Gamma.
    dgetri_(&TWO, Cy, &TWO, e.luPivots, workB, &TWO, &info);
    const double* Gamma = Cy;
    SmallProduct<'N', 'N'>(K, 2, 2, 1.0, H, K, Gamma, 2, 0.0, G, K);

    // E = (Xt^T Xt - Y^T Y)^(1/2).
    SkinnyPairProduct(n, Xt, n, Xt, n, E);
    SmallProduct<'T', 'N'>(2, 2, K, -1.0, Y, K, Y, K, 1.0, E, 2);
    SymSqrt2x2(E);

    // F = I + E^T GtG E, S = F^(1/2), F += S^T, T = F^-1.
    double* GtG = first;
    SmallProduct<'T', 'N'>(2, 2, K, 1.0, G, K, G, K, 0.0, GtG, 2);
    SmallProduct<'T', 'N'>(2, 2, 2, 1.0, E, 2, GtG, 2, 0.0, second, 2);
    SmallProduct<'N', 'N'>(2, 2, 2, 1.0, second, 2, E, 2, 0.0, F, 2);
    F[0] += 1.0;
    F[3] += 1.0;
    double* S = second;
    SymSqrt2x2Copy(F, S);
    F[0] += S[0];
    F[1] += S[2];
    F[2] += S[1];
    F[3] += S[3];
    double* T = second;
    Inverse2x2(F, T);

    // P = E T, Tau = P E^T, Eta = I - GtG Tau.
    double* P = F;
    SmallProduct<'N', 'N'>(2, 2, 2, 1.0, E, 2, T, 2, 0.0, P, 2);
    SmallProduct<'N', 'T'>(2, 2, 2, 1.0, P, 2, E, 2, 0.0, Tau, 2);
    SmallProduct<'N', 'N'>(2, 2, 2, -1.0, GtG, 2, Tau, 2, 0.0, Eta, 2);
    Eta[0] += 1.0;
    Eta[3] += 1.0;

    // Compressed window Yw = Yw' - G (G Tau)^T Yw', with Yw' the window shifted by one column
    // and Y(:,0) entering as its last column.
    double* GT = workB;
    SmallProduct<'N', 'N'>(K, 2, 2, 1.0, G, K, Tau, 2, 0.0, GT, K);
    SlideCompressedWindow(Yw, Y, G, GT, n, K);

    // Y' = Y Eta + G Tau, H' = Z^T Y', E' = Xt Eta - W Y'.
    double* Yp = workB;
    SmallProduct<'N', 'N'>(K, 2, 2, 1.0, Y, K, Eta, 2, 1.0, Yp, K);
    SmallProduct<'T', 'N'>(K, 2, K, 1.0, Z, K, Yp, K, 0.0, Hout, K);
    double* Ep = workA;
    ErrorPairAndBasisUpdate(W, Xt, Eta, Yp, G, n, K, Ep, Psi1, Psi2);

    // Inverse correlation Z := (Z + Eps G^T - G H'^T) / 0.99.
    double* EtaInv = first;
    Inverse2x2(Eta, EtaInv);
    double* Q = second;
    SmallProduct<'T', 'N'>(2, 2, K, 1.0, Hout, K, G, K, 0.0, Q, 2);
    double* D = workB;
    SmallProduct<'N', 'N'>(K, 2, 2, 1.0, G, K, Q, 2, 0.0, D, K);
    SmallProduct<'N', 'N'>(K, 2, K, 1.0, Z, K, G, K, -1.0, D, K);
    double* R = second;
    SmallProduct<'N', 'N'>(2, 2, 2, 1.0, Tau, 2, EtaInv, 2, 0.0, R, 2);
    SmallProduct<'N', 'T'>(K, 2, 2, 1.0, D, K, R, 2, 0.0, Eps, K);
    SmallProduct<'N', 'T'>(K, K, 2, 1.0, Eps, K, G, K, 1.0, Z, K);
    SmallProduct<'N', 'T'>(K, K, 2, -1.0, G, K, Hout, K, 1.0, Z, K);
    vector_multiply_constant_in_place(INVERSE_FORGETTING, Z, K * K);

    // Omega += Psi1 G^T + G (Psi2 + G Edown^T Eup)^T.
    double* P2 = first;  // Edown^T Eup
    SkinnyPairProduct(nm1, Ep + 1, n, Ep, n, P2);
    vector_copy(Psi2, D2, 2 * K);
    SmallProduct<'N', 'N'>(K, 2, 2, 1.0, G, K, P2, 2, 1.0, D2, K);
    SmallProduct<'N', 'T'>(K, K, 2, 1.0, Psi1, K, G, K, 1.0, Omega, K);
    SmallProduct<'N', 'T'>(K, K, 2, 1.0, G, K, D2, K, 1.0, Omega, K);

    // Correction terms before and after: s = Omega^T nu / (1 - |nu|^2).
    ScaleByNuComplement(u, nu, K, sOld);
    vector_copy(nu, A5 + 4 * K, K);
    for (int j = 0; j < K; ++j) nu[j] = W[j * n + nm1];
    dgemv_(&trans, &K, &K, &PLUS_ONE, Omega, &K, nu, &ONE, &ZERO, u, &ONE, 1);
    double* sNew = B5 + 4 * K;
    ScaleByNuComplement(u, nu, K, sNew);

    // Phi += A5 B5^T = (Omega_new - Omega_old) + nu_new sNew^T - nu_old sOld^T.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < K; ++i) B5[j * K + i] = sNew[i] * Ep[j * n + nm1] + D2[j * K + i];
    vector_copy(G, B5 + 2 * K, 2 * K);
    for (int i = 0; i < K; ++i) sNew[i] -= sOld[i];
    SmallProduct<'N', 'T'>(K, K, 5, 1.0, A5, K, B5, K, 1.0, Phi, K);
    return false;
}

}  // namespace

bool FapiTrackerStep(EngineState& engine, const double* x, int n, int K) {
    if (K < 1 || n <= K || x == nullptr) return false;
    switch (K) {
    case 1: return FapiTrackerStepOf<1>(engine, x, n, K);
    case 2: return FapiTrackerStepOf<2>(engine, x, n, K);
    case 3: return FapiTrackerStepOf<3>(engine, x, n, K);
    case 4: return FapiTrackerStepOf<4>(engine, x, n, K);
    case 5: return FapiTrackerStepOf<5>(engine, x, n, K);
    case 6: return FapiTrackerStepOf<6>(engine, x, n, K);
    case 7: return FapiTrackerStepOf<7>(engine, x, n, K);
    case 8: return FapiTrackerStepOf<8>(engine, x, n, K);
    default: return FapiTrackerStepOf<0>(engine, x, n, K);
    }
}

void SymSqrt2x2(double* a) {
    const char upper = 'U';
    double diagonal[2];
    double offDiagonal[1];
    double tau[1];
    double work[2];
    int info = 0;
    dsytrd_(&upper, &TWO, a, &TWO, diagonal, offDiagonal, tau, work, &TWO, &info, 1);
    dorgtr_(&upper, &TWO, a, &TWO, tau, work, &TWO, &info, 1);
    const char fromTridiagonal = 'I';
    dsteqr_(&fromTridiagonal, &TWO, diagonal, offDiagonal, a, &TWO, work, &info, 1);

    diagonal[0] = std::sqrt(diagonal[0]);
    diagonal[1] = std::sqrt(diagonal[1]);
    double r = offDiagonal[0];
    if (std::fabs(r) > SQRT_RESIDUE_LIMIT || std::isnan(r)) r = r / (diagonal[0] + diagonal[1]);

    double V[4];
    std::memcpy(V, a, sizeof V);
    const double B[4] = {V[0] * diagonal[0], V[1] * diagonal[0], V[0] * r + V[2] * diagonal[1],
                         V[1] * r + V[3] * diagonal[1]};
    Gemm('N', 'T', 2, 2, 2, 1.0, B, 2, V, 2, 0.0, a, 2);
}

void SymSqrt2x2Copy(const double* src, double* dst) {
    std::memcpy(dst, src, 4 * sizeof(double));
    SymSqrt2x2(dst);
}
