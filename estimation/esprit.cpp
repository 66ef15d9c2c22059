#include "estimation/esprit.h"

#include <cmath>

#include "estimation/fapi_tracker.h"
#include "estimation/np1_tracker.h"
#include "platform/linalg/lapack.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

complex_double* AsComplex(double* doubles) { return reinterpret_cast<complex_double*>(doubles); }

// Bin position rounded half up: floor(b), or its ceiling when the fraction is at least one half.
double RoundHalfUpBin(double b) {
    const double lower = std::floor(b);
    return b - lower - 0.5 >= 0.0 ? lower + 1.0 : lower;
}

// A pole of modulus below one half more than halves the line from one sample to the next: it is
// no steady tone. On near-silence the tracker's poles all lie there, clustered, and the fit on
// them is nearly singular, with large cancelling amplitudes that would be drawn as loud lines.
constexpr double LEAST_LINE_POLE_MODULUS = 0.5;

void SilenceDecayingPoles(const double* poleModuli, int K, double* amplitudes) {
    for (int k = 0; k < K; ++k) {
        if (poleModuli[k] < LEAST_LINE_POLE_MODULUS) amplitudes[k] = 0.0;
    }
}

}  // namespace

int EspritLineParameters(EngineState& engine, int K, const double* x, int n, double* params,
                         double fs) {
    if (params == nullptr || K < 1) return 0;
    vector_zero(params, 3 * K);
    if (n <= K || x == nullptr) return 0;

    // Layout of the shared workspaces (doubles counted from each buffer's start):
    //   trackerWorkA  A1 (K x K), later Gp (K(K+1)/2 complex, packed lower)
    //   trackerWorkB  z = Vt(:,0) and Vt (K x (n-1) complex, ld K); wr at 2K, wi at 3K until
    //                 Vt(:,1) overwrites them; later the factor of Gp
    //   trackerWorkC  eigen-solver work [0, 2K) and balancing scale [2K, 3K); later c0
    //                 (K complex) and the equilibration scale
    double* A1 = engine.trackerWorkA;
    double* wr = engine.trackerWorkB + 2 * K;
    double* wi = engine.trackerWorkB + 3 * K;
    double* eigenWork = engine.trackerWorkC;
    double* scale = engine.trackerWorkC + 2 * K;
    // A tracker state poisoned by non-finite samples gives no lines (the eigen solver would stop
    // the process on it); the trackers recover as the bad samples leave their window.
    if (!vector_all_finite(engine.EspritMatrix, K * K)) return 0;
    vector_copy(engine.EspritMatrix, A1, K * K);

    // Poles: eigenvalues of the ESPRIT matrix, balanced, no vectors, no condition numbers.
    const char balance = 'B';
    const char none = 'N';
    int ilo = 0;
    int ihi = 0;
    double matrixNorm = 0.0;
    double rcondValues = 0.0;
    double rcondVectors = 0.0;
    double unusedVector = 0.0;
    int unusedIntWork = 0;
    const int noVectorsLd = 1;
    const int eigenWorkLength = 2 * K;
    int info = 0;
    dgeevx_(&balance, &none, &none, &none, &K, A1, &K, wr, wi, &unusedVector, &noVectorsLd,
            &unusedVector, &noVectorsLd, &ilo, &ihi, scale, &matrixNorm, &rcondValues,
            &rcondVectors, eigenWork, &eigenWorkLength, &unusedIntWork, &info, 1, 1, 1, 1);

    // Frequencies from the pole angles; Vt(k, r) = z(k)^(r+1), r = 0..n-2.
    complex_double* Vt = AsComplex(engine.trackerWorkB);
    complex_double* z = Vt;
    for (int k = 0; k < K; ++k) z[k] = complex_double{wr[k], wi[k]};
    PoleFrequencies(z, K, fs, params);
    // The pole moduli wait in the phase entries: the solve below overwrites the poles.
    double* poleModuli = params + 2 * K;
    complex_vector_magnitude(z, poleModuli, K);
    for (int r = 1; r < n - 1; ++r) {
        complex_vector_copy(Vt + (r - 1) * K, Vt + r * K, K);
        complex_vector_multiply_in_place(z, Vt + r * K, K);
    }

    // Gram matrix V^H V of V(m, k) = z(k)^m, m = 0..n-1, by the closed form (1 - t^n) / (1 - t)
    // of the sum of t^m, t = z(a) conj(z(b)); packed lower storage.
    complex_double* Gp = AsComplex(engine.trackerWorkA);
    const complex_double exponent{static_cast<double>(n), 0.0};
    int packed = 0;
    for (int a = 0; a < K; ++a) {
        for (int b = a; b < K; ++b) {
            const complex_double t{z[a].re * z[b].re + z[a].im * z[b].im,
                                   z[a].im * z[b].re - z[a].re * z[b].im};
            complex_double tn;
            complex_vector_power(&t, exponent, &tn, 1);
            const complex_double numerator{1.0 - tn.re, -tn.im};
            const complex_double denominator{1.0 - t.re, -t.im};
            if (denominator.re == 0.0 && denominator.im == 0.0) {
                // t = 1 (a pole whose squared modulus rounds to 1): the sum of n ones, where the
                // closed form would give 0/0 and poison the spectrum with NaN.
                Gp[packed] = complex_double{static_cast<double>(n), 0.0};
            } else {
                complex_vector_divide(&numerator, &denominator, Gp + packed, 1);
            }
            ++packed;
        }
    }

    // Right-hand side c0 = V^H x.
    complex_double* c0 = AsComplex(engine.trackerWorkC);
    for (int k = 0; k < K; ++k) c0[k] = complex_double{x[0], 0.0};
    const int powers = n - 1;
    complex_vector_conjugate_in_place(Vt, K * powers);
    complex_double* xc = engine.complexBlock;
    complex_vector_from_parts(x + 1, nullptr, xc, powers);
    const char noTranspose = 'N';
    const complex_double one{1.0, 0.0};
    const int unitStride = 1;
    zgemv_(&noTranspose, &K, &powers, &one, Vt, &K, xc, &unitStride, &one, c0, &unitStride, 1);

    // Amplitudes: solve Gp c = c0 (Hermitian positive definite, equilibrated when needed).
    const char equilibrate = 'E';
    const char lower = 'L';
    const int oneRhs = 1;
    char equed = 'N';
    double rcond = 0.0;
    double forwardError = 0.0;
    double backwardError = 0.0;
    complex_double* c = engine.fitSolution;
    zppsvx_(&equilibrate, &lower, &K, &oneRhs, Gp, AsComplex(engine.trackerWorkB), &equed,
            engine.trackerWorkC + 2 * K, c0, &K, c, &K, &rcond, &forwardError, &backwardError,
            engine.lineWorkComplex, engine.fitRealWork, &info, 1, 1, 1);
    if (info >= 1 && info <= K) {  // not positive definite
        vector_zero(poleModuli, K);
        return 0;
    }

    LineAmplitudes(c, K, params + K);
    SilenceDecayingPoles(poleModuli, K, params + K);
    complex_vector_phase(c, params + 2 * K, K);
    return K;
}

void PoleFrequencies(const complex_double* poles, int count, double fs, double* frequencies) {
    complex_vector_phase(poles, frequencies, count);
    const double hertzPerRadian = fs / TWO_PI;
    for (int k = 0; k < count; ++k) {
        if (poles[k].re == 0.0 && poles[k].im == 0.0) frequencies[k] = 0.0;  // also for -0
        frequencies[k] *= hertzPerRadian;
    }
}

void LineAmplitudes(const complex_double* c, int count, double* amplitudes) {
    complex_vector_magnitude(c, amplitudes, count);
    vector_multiply_constant_in_place(2.0, amplitudes, count);
}

void LinesToSpectrum(EngineState& engine, const double* params, int L, double* spectrum, int N) {
    if (spectrum == nullptr || N <= 0) return;
    vector_zero(spectrum, N);
    if (params == nullptr) return;
    const double fs = engine.subbandRate;
    for (int i = 0; i < L; ++i) {
        const double f = params[i];
        if (!(0.0 < f && f < 0.5 * fs)) continue;
        // A line of amplitude 0 (a silenced decaying pole, or a failed fit) has nothing to draw;
        // writing its 0 would wipe an earlier line in the same bin.
        if (params[L + i] == 0.0) continue;
        const double bin = RoundHalfUpBin(((f + f) / fs) * N);
        if (bin > 0.0 && bin < N)
            spectrum[static_cast<int>(bin)] = engine.fullScale * params[L + i];
    }
}

void EspritBlockSpectrum(EngineState& engine, const double* x) {
    const int n = engine.subbandLength;
    const int K = engine.sinusoidCount;
    if (n <= 0) return;
    double* window = engine.sampleWindow;
    vector_copy(x, window + n - 1, n);
    // The tracker is read once: a change stored while the block runs takes effect at the next
    // block, so every block runs one tracker over all its data vectors and an NP1 block always
    // ends on its solve.
    const int tracker = engine.tracker.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        const double* dataVector = window + i;
        if (tracker == TRACKER_FAPI) {
            if (FapiTrackerStep(engine, dataVector, n, K))
                FapiTrackerStep(engine, dataVector, n, K);
        } else {
            Np1TrackerStep(engine, dataVector, n, K);
        }
    }
    EspritLineParameters(engine, K, window + n - 1, n, engine.LineParams, engine.subbandRate);
    LinesToSpectrum(engine, engine.LineParams, K, engine.spectrum, engine.pointCount);
    // Rounding can turn the tracked state non-finite without an ill-conditioned gain system (a
    // basis row of unit norm divides by zero), and neither tracker would ever leave such a state:
    // the next block starts the tracker afresh.
    if (!vector_all_finite(engine.EspritMatrix, K * K) || !vector_all_finite(engine.basis, n * K)) {
        ResetSubspaceTrackers(engine, n, K);
    }
    vector_copy(window + n, window, n - 1);
}
