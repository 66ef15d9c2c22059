#include "estimation/prony.h"

#include <cmath>

#include "estimation/esprit.h"
#include "platform/linalg/lapack.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

constexpr double HALF_PI = 1.5707963267948966;
// Singular values not above this fraction of the largest count as zero in both fits.
constexpr double FIT_RCOND = 1e-12;

// Builds the order-`order` forward prediction problem of x[0..n-1] and solves it in the
// least-squares sense; the coefficients are left in b[0..order-1]. Returns the effective rank.
int SolvePrediction(EngineState& engine, const double* x, int n, int order) {
    int rows = n - order;
    double* b = engine.compressedWindow;
    double* A = engine.compressedWindowNext;
    for (int t = 0; t < rows; ++t) {
        b[t] = x[t + order];
        for (int j = 0; j < order; ++j) A[j * rows + t] = x[t + order - 1 - j];
    }
    const int oneRhs = 1;
    const int workLength = 5 * order;
    int rank = 0;
    int info = 0;
    dgelss_(&rows, &order, &oneRhs, A, &rows, b, &n, engine.lineWorkB, &FIT_RCOND, &rank,
            engine.pronyWork, &workLength, &info);
    return rank;
}

// |z|^m by repeated squaring.
double ModulusPower(int m, double modulus) {
    double power = 1.0;
    double square = modulus;
    for (unsigned bits = static_cast<unsigned>(m); bits != 0; bits >>= 1) {
        if (bits & 1u) power *= square;
        if (bits > 1u) square *= square;
    }
    return power;
}

// The signed modulus power and the angle of z^m; false for z = 0.
bool PolarPower(int m, double re, double im, double& power, double& angle) {
    if (re == 0.0 && im == 0.0) return false;
    // On the imaginary axis the angle is +-pi/2 by the sign of im, also for re = -0, whose
    // quotient would have the wrong sign.
    const double theta = re == 0.0 ? std::copysign(HALF_PI, im) : std::atan(im / re);
    power = ModulusPower(m, std::sqrt(re * re + im * im));
    if (re < 0.0 && (m & 1) != 0) power = -power;
    angle = static_cast<double>(m) * theta;
    return true;
}

}  // namespace

double ComplexPowerRe(int m, double re, double im) {
    double power = 0.0;
    double angle = 0.0;
    if (!PolarPower(m, re, im, power, angle)) return m == 0 ? 1.0 : 0.0;
    return std::cos(angle) * power;
}

double ComplexPowerIm(int m, double re, double im) {
    double power = 0.0;
    double angle = 0.0;
    if (!PolarPower(m, re, im, power, angle)) return 0.0;
    return std::sin(angle) * power;
}

int PronyLineParameters(EngineState& engine, const double* x, int n, int K, double* params,
                        double fs) {
    if (params == nullptr) return 0;
    if (K >= 1) vector_zero(params, 3 * K);
    if (K < 1 || 2 * K > n || x == nullptr) return 0;
    // Non-finite samples give no lines: the LAPACK routines of the fit stop the process on them.
    if (!vector_all_finite(x, n)) return 0;

    // Prediction fit of order K, refitted once at the rank of the first fit when that is lower.
    int order = K;
    const int firstRank = SolvePrediction(engine, x, n, order);
    if (firstRank < K) {
        order = firstRank;
        if (order == 0) return 0;
        if (SolvePrediction(engine, x, n, order) == 0) return 0;
    }
    const double* a = engine.compressedWindow;
    // A fit that overflowed gives no lines, for the same reason.
    if (!vector_all_finite(a, order)) return 0;

    // Companion matrix of z^K' - a[0] z^(K'-1) - ... - a[K'-1].
    double* Cm = engine.EspritMatrix;
    vector_zero(Cm, order * order);
    for (int j = 0; j < order; ++j) Cm[j * order] = a[j];
    for (int j = 0; j + 1 < order; ++j) Cm[j * order + j + 1] = 1.0;

    // Roots: scale-only balancing, Hessenberg reduction, eigenvalues only.
    const char scaleOnly = 'S';
    int ilo = 1;
    int ihi = order;
    int info = 0;
    dgebal_(&scaleOnly, &order, Cm, &order, &ilo, &ihi, engine.lineWorkB, &info, 1);
    const int hessenbergWorkLength = 32 * order;
    dgehrd_(&order, &ilo, &ihi, Cm, &order, engine.lineWorkB, engine.pronyWork,
            &hessenbergWorkLength, &info);
    const char eigenvaluesOnly = 'E';
    const char noSchurVectors = 'N';
    double* wr = engine.lineWorkA;
    double* wi = engine.lineWorkA + order;
    double unusedSchur = 0.0;
    const int unusedSchurLd = 1;
    dhseqr_(&eigenvaluesOnly, &noSchurVectors, &order, &ilo, &ihi, Cm, &order, wr, wi, &unusedSchur,
            &unusedSchurLd, engine.pronyWork, &order, &info, 1, 1);
    complex_double* z = engine.lineWorkComplex;
    complex_vector_from_parts(wr, wi, z, order);

    // Amplitudes: least squares V h = x with V(t, k) = z(k)^t.
    complex_double* V = engine.vandermonde;
    for (int k = 0; k < order; ++k)
        for (int t = 0; t < n; ++t)
            V[k * n + t] = complex_double{ComplexPowerRe(t, z[k].re, z[k].im),
                                          ComplexPowerIm(t, z[k].re, z[k].im)};
    complex_double* xc = engine.complexBlock;
    complex_vector_from_parts(x, nullptr, xc, n);
    int rows = n;
    const int oneRhs = 1;
    const int fitWorkLength = n + 2 * order;
    int rank = 0;
    zgelss_(&rows, &order, &oneRhs, V, &rows, xc, &rows, engine.lineWorkB, &FIT_RCOND, &rank,
            engine.pronyFitWork, &fitWorkLength, engine.pronyWork, &info);
    const complex_double* h = xc;
    complex_vector_copy(h, engine.pronyAmplitudes, order);
    complex_vector_copy(z, engine.pronyRoots, order);

    PoleFrequencies(z, order, fs, params);
    LineAmplitudes(h, order, params + order);
    return order;
}

void PronyBlockSpectrum(EngineState& engine, const double* x) {
    const int order = PronyLineParameters(engine, x, engine.subbandLength, engine.sinusoidCount,
                                          engine.LineParams, engine.subbandRate);
    LinesToSpectrum(engine, engine.LineParams, order, engine.spectrum, engine.pointCount);
}
