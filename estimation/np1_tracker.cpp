#include "estimation/np1_tracker.h"

#include <limits>

#include "estimation/fapi_tracker.h"
#include "platform/linalg/lapack.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

// Singular values not above this fraction of the largest count as zero in the ESPRIT solve.
constexpr double ESPRIT_SOLVE_RCOND = 1e-12;

}  // namespace

void Np1TrackerStep(EngineState& engine, const double* x, int n, int K) {
    if (K < 1 || n <= K || x == nullptr) return;
    double* W = engine.basis;
    double* Xw = engine.trackerWorkA;
    double* Cx = engine.trackerWorkB;
    double* tau = engine.trackerWorkC;

    // Slide the window, then weight its columns: the newest by 1, the oldest by 0.99^((n-1)/2).
    DataWindowPush(engine, x, n);
    for (int j = 0; j < n; ++j) {
        const double* column = DataWindowColumn(engine, n, j);
        const double weight = engine.np1Weights[j];
        for (int i = 0; i < n; ++i) Xw[j * n + i] = weight * column[i];
    }

    // Cx = Xw Xw^T (upper triangle), Y = Cx W.
    const char upper = 'U';
    const char noTranspose = 'N';
    const char left = 'L';
    const double one = 1.0;
    const double zero = 0.0;
    dsyrk_(&upper, &noTranspose, &n, &n, &one, Xw, &n, &zero, Cx, &n, 1, 1);
    double* Y = engine.trackerWorkA;
    dsymm_(&left, &upper, &n, &K, &one, Cx, &n, W, &n, &zero, Y, &n, 1, 1);

    // W = the orthonormal factor of Y, as the QR routines give it.
    double* qrWork = engine.trackerWorkB;
    int info = 0;
    dgeqrf_(&n, &K, Y, &n, tau, qrWork, &K, &info);
    dorgqr_(&n, &K, &K, Y, &n, tau, qrWork, &K, &info);
    vector_copy(Y, W, n * K);

    if (engine.np1SolveCounter % n != 0) {
        ++engine.np1SolveCounter;
        return;
    }

    // A non-finite basis (from non-finite samples or state) gives a non-finite ESPRIT matrix, as
    // the solve would, without the solve: the SVD iteration may never end on NaN.
    if (!vector_all_finite(W, n * K)) {
        vector_fill(std::numeric_limits<double>::quiet_NaN(), engine.EspritMatrix, K * K);
        engine.np1SolveCounter = 1;
        return;
    }

    // ESPRIT: least-squares Wup Psi = Wdown by the SVD; Phi = the first K rows of the solution.
    int rows = n - 1;
    double* Wup = engine.trackerWorkB;
    double* Wdown = engine.trackerWorkB + rows * K;
    for (int j = 0; j < K; ++j) {
        vector_copy(W + j * n, Wup + j * rows, rows);
        vector_copy(W + j * n + 1, Wdown + j * rows, rows);
    }
    double* singularValues = engine.trackerWorkC;
    double* solveWork = engine.trackerWorkA;
    const int solveWorkLength = 5 * K;
    int rank = 0;
    dgelss_(&rows, &K, &K, Wup, &rows, Wdown, &rows, singularValues, &ESPRIT_SOLVE_RCOND, &rank,
            solveWork, &solveWorkLength, &info);
    for (int j = 0; j < K; ++j) vector_copy(Wdown + j * rows, engine.EspritMatrix + j * K, K);
    engine.np1SolveCounter = 1;
}
