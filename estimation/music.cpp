#include "estimation/music.h"

#include "platform/linalg/lapack.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

// The grid's upper end: a truncated pi, not the nearest double to pi.
constexpr double kTruncatedPi = 3.14159265358979;

bool HasMusicBuffers(const EngineState& engine) {
    return engine.covariance != nullptr && engine.eigenvalues != nullptr &&
           engine.eigenWork != nullptr && engine.eigenIntWork != nullptr &&
           engine.noiseSubspace != nullptr && engine.eigenSupport != nullptr &&
           engine.noiseSubspaceComplex != nullptr && engine.steeringMatrix != nullptr &&
           engine.projection != nullptr && engine.gridPoints != nullptr &&
           engine.steeringArgument != nullptr && engine.steeringScratch != nullptr &&
           engine.steeringSine != nullptr && engine.steeringCosine != nullptr;
}

// R = forward-backward covariance of order M over the L = n-M+1 snapshots of x, both triangles.
void ForwardBackwardCovariance(double* R, int M, const double* x, int n) {
    vector_zero(R, M * M);
    for (int t = M - 1; t < n; ++t) {
        const double* backward = x + (t - M + 1);
        for (int r = 0; r < M; ++r) {
            for (int c = r; c < M; ++c) {
                R[r * M + c] += x[t - r] * x[t - c] + backward[r] * backward[c];
                R[c * M + r] = R[r * M + c];
            }
        }
    }
    vector_multiply_constant_in_place(1.0 / (2.0 * (n - M + 1)), R, M * M);
}

// Column m of the N x M steering matrix: A(k,m) = e^(-j m w_k), through the argument y = -j m w.
void BuildSteeringMatrix(EngineState& engine, int M, int N) {
    complex_double* argument = engine.steeringArgument;
    double* part = engine.steeringScratch;
    double* sine = engine.steeringSine;
    double* cosine = engine.steeringCosine;
    const int one = 1;
    for (int m = 0; m < M; ++m) {
        complex_vector_zero(argument, N);
        const complex_double alpha{0.0, -static_cast<double>(m)};
        zaxpy_(&N, &alpha, engine.gridPoints, &one, argument, &one);
        complex_vector_imag_part(argument, part, N);
        vector_sin_cos(part, sine, cosine, N);
        complex_vector_real_part(argument, part, N);
        vector_exp_in_place(part, N);
        vector_multiply_in_place(part, cosine, N);
        vector_multiply_in_place(part, sine, N);
        complex_vector_from_parts(cosine, sine, engine.steeringMatrix + static_cast<long>(m) * N,
                                  N);
    }
    engine.steeringOrder = M;
    engine.steeringPoints = N;
    engine.steeringBuffer = engine.steeringMatrix;
}

// The steering matrix depends only on M and N; a fresh (zero) buffer has no leading one.
bool SteeringMatrixIsCurrent(const EngineState& engine, int M, int N) {
    return engine.steeringBuffer == engine.steeringMatrix && engine.steeringOrder == M &&
           engine.steeringPoints == N && engine.steeringMatrix[0].re == 1.0 &&
           engine.steeringMatrix[0].im == 0.0;
}

}  // namespace

int MusicPseudoSpectrum(EngineState& engine, int M, const double* x, int n, int K, int N,
                        double* spectrum) {
    const int noiseDimension = M - K;
    if (noiseDimension < 1 || K < 0 || !HasMusicBuffers(engine) || x == nullptr ||
        spectrum == nullptr) {
        return -1;
    }
    vector_zero(engine.eigenvalues, M);
    vector_zero(engine.noiseSubspace, M * noiseDimension);
    int_vector_zero(engine.eigenSupport, 2 * noiseDimension);
    complex_vector_zero(engine.noiseSubspaceComplex, M * noiseDimension);

    if (n - M + 1 <= 0) return -1;
    ForwardBackwardCovariance(engine.covariance, M, x, n);

    // The noise subspace: eigenvectors of the M-K smallest eigenvalues.
    vector_zero(engine.eigenWork, 26 * M);
    int_vector_zero(engine.eigenIntWork, 10 * M);
    const double safeMinimum = dlamch_("S", 1);
    const double bound = 0.0;
    const int first = 1;
    const int workLength = 26 * M;
    const int intWorkLength = 10 * M;
    int found = 0;
    int info = 0;
    dsyevr_("V", "I", "U", &M, engine.covariance, &M, &bound, &bound, &first, &noiseDimension,
            &safeMinimum, &found, engine.eigenvalues, engine.noiseSubspace, &M, engine.eigenSupport,
            engine.eigenWork, &workLength, engine.eigenIntWork, &intWorkLength, &info, 1, 1, 1);
    // Fewer pairs than asked (the solver finds none in a block with NaN or infinite samples)
    // leaves no noise subspace: a failure like a bad status, not a spectrum of zeros.
    if (info != 0 || found != noiseDimension || N <= 1) return -1;

    const double step = kTruncatedPi / (N - 1);
    for (int k = 0; k < N; ++k) engine.gridPoints[k] = complex_double{k * step, 0.0};
    if (!SteeringMatrixIsCurrent(engine, M, N)) BuildSteeringMatrix(engine, M, N);

    // Projections of every steering vector on the noise subspace, Q^T = A En (N x (M-K)). En is
    // real, so the product runs as one real product over the interleaved parts of A: column p of
    // Q^T is then the p-th coordinate of a(w_k) for every k.
    const int interleavedRows = 2 * N;
    const double one = 1.0;
    const double zero = 0.0;
    dgemm_("N", "N", &interleavedRows, &noiseDimension, &M, &one,
           reinterpret_cast<const double*>(engine.steeringMatrix), &interleavedRows,
           engine.noiseSubspace, &M, &zero, reinterpret_cast<double*>(engine.projection),
           &interleavedRows, 1, 1);

    // spectrum[k] = 1 / |En^T a(w_k)|, 0 where that length is exactly 0.
    vector_zero(spectrum, N);
    for (int p = 0; p < noiseDimension; ++p) {
        complex_vector_add_squared_magnitude(engine.projection + static_cast<long>(p) * N, spectrum,
                                             N);
    }
    vector_sqrt_in_place(spectrum, N);
    for (int k = 0; k < N; ++k) spectrum[k] = spectrum[k] == 0.0 ? 0.0 : 1.0 / spectrum[k];
    return 0;
}
