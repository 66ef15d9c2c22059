/*
 * Sizes, fills and releases the estimators' work arrays in groups. Each group's Alloc function
 * hands AllocateGroup a builder and the matching Free function, so that a group ends up whole or
 * absent. The estimator chosen at allocation time decides which arrays a builder makes, while the
 * Free functions ignore the estimator and can therefore run after it has changed. Sizes come from
 * matrixOrder, sinusoidCount, subbandLength and pointCount, which must be set beforehand. The
 * subband-length arrays have no group of their own: they belong to the stage-buffer group built in
 * subband_tree.cpp.
 */
#include "estimation/work_buffers.h"

#include <cmath>
#include <cstdint>

#include "estimation/subband_tree.h"

namespace {

// Being no template, it accepts a mix of int constants and 64-bit sizes, and the sizes are
// compared without narrowing.
std::int64_t Max(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// Replaces field with a zero-filled array of count elements. A field that still holds an array is
// released first, so a missing release cannot leak.
template <typename T>
void Allocate(T*& field, std::int64_t count) {
    delete[] field;
    // Cleared before the new allocation: if that throws, the field is null and a later Release
    // does not delete the old array twice.
    field = nullptr;
    field = NewZeroedArray<T>(count);
}

// Deleting null does nothing and the field ends up null, so arrays that were not made for the
// current estimator, or were already released, can go through here.
template <typename T>
void Release(T*& field) {
    delete[] field;
    field = nullptr;
}

bool IsMusic(const EngineState& engine) { return engine.estimator == ESTIMATOR_MUSIC; }
bool IsEsprit(const EngineState& engine) { return engine.estimator == ESTIMATOR_ESPRIT; }
bool IsProny(const EngineState& engine) { return engine.estimator == ESTIMATOR_PRONY; }
bool IsEspritOrProny(const EngineState& engine) { return IsEsprit(engine) || IsProny(engine); }

}  // namespace

// Writes only the ones and relies on the matrix being zero-filled. Storage is by columns: entry i
// * K + i - 1 is row i-1 of column i, so K = 3 sets elements 3 and 7, and K = 1 sets nothing.
void SetSuperdiagonal(double* matrix, int K) {
    for (int i = 1; i < K; ++i) matrix[i * K + i - 1] = 1.0;
}

// Expects a zero-filled matrix stored by columns, with K no larger than leadingDimension. For K =
// 2 and leadingDimension = 4 it sets elements 0 and 5.
void SetLeadingIdentity(double* matrix, int K, int leadingDimension) {
    for (int i = 0; i < K; ++i) matrix[i * leadingDimension + i] = 1.0;
}

void AllocMusicEigenBuffers(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_MUSIC_EIGEN, FreeMusicEigenBuffers, [&engine] {
        if (!IsMusic(engine)) return;
        // Widened to 64 bits so that M * M and the other products below are not computed in int.
        const std::int64_t M = engine.matrixOrder;
        Allocate(engine.covariance, M * M);
        Allocate(engine.eigenvalues, M);
        Allocate(engine.eigenWork, 26 * M);
        Allocate(engine.eigenIntWork, 10 * M);
    });
}

void FreeMusicEigenBuffers(EngineState& engine) {
    // Clears only this group's mark, so a group released on purpose does not keep the mark of an
    // earlier failed allocation.
    engine.absentBufferGroups &= ~BUFFERS_MUSIC_EIGEN;
    Release(engine.covariance);
    Release(engine.eigenvalues);
    Release(engine.eigenWork);
    Release(engine.eigenIntWork);
}

void AllocNoiseSubspaceBuffers(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_NOISE_SUBSPACE, FreeNoiseSubspaceBuffers, [&engine] {
        if (!IsMusic(engine)) return;
        const std::int64_t M = engine.matrixOrder;
        // The noise subspace has one column of length M per eigenvector outside the K sinusoids: M
        // = 8 and K = 3 give 5 columns and 40 elements.
        const std::int64_t noiseDimension = M - engine.sinusoidCount;
        Allocate(engine.noiseSubspace, M * noiseDimension);
        Allocate(engine.eigenSupport, 2 * noiseDimension);
        Allocate(engine.noiseSubspaceComplex, M * noiseDimension);
    });
}

void FreeNoiseSubspaceBuffers(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_NOISE_SUBSPACE;
    Release(engine.noiseSubspace);
    Release(engine.eigenSupport);
    Release(engine.noiseSubspaceComplex);
}

void AllocSteeringMatrix(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_STEERING_MATRIX, FreeSteeringMatrix, [&engine] {
        if (!IsMusic(engine)) return;
        Allocate(engine.steeringMatrix,
                 static_cast<std::int64_t>(engine.pointCount) * engine.matrixOrder);
    });
}

void FreeSteeringMatrix(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_STEERING_MATRIX;
    Release(engine.steeringMatrix);
    // Forgets which buffer was last filled; the matrix is rebuilt only when M, N or its buffer
    // changes. Without this, a new zero-filled array at the same address could pass for the one
    // already computed.
    engine.steeringBuffer = nullptr;
}

void AllocProjection(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_PROJECTION, FreeProjection, [&engine] {
        if (!IsMusic(engine)) return;
        const std::int64_t noiseDimension =
            static_cast<std::int64_t>(engine.matrixOrder) - engine.sinusoidCount;
        // Room for one value per noise eigenvector and grid point.
        Allocate(engine.projection, noiseDimension * engine.pointCount);
    });
}

void FreeProjection(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_PROJECTION;
    Release(engine.projection);
}

void AllocSpectrumBuffers(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_SPECTRUM, FreeSpectrumBuffers, [&engine] {
        const std::int64_t N = engine.pointCount;
        Allocate(engine.spectrum, 2 * N);
        Allocate(engine.averageSpectrum, 2 * N);
        Allocate(engine.frequencyAxis, N);
        // Filled ahead of the MUSIC check because the axis is made for every estimator;
        // subbandRate and subbandLow must already be valid.
        FillFrequencyAxis(engine);
        if (!IsMusic(engine)) return;
        Allocate(engine.gridPoints, N);
        Allocate(engine.steeringArgument, N);
        Allocate(engine.steeringScratch, N);
        Allocate(engine.steeringSine, N);
        Allocate(engine.steeringCosine, N);
    });
}

void FreeSpectrumBuffers(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_SPECTRUM;
    Release(engine.spectrum);
    Release(engine.averageSpectrum);
    Release(engine.frequencyAxis);
    Release(engine.gridPoints);
    Release(engine.steeringArgument);
    Release(engine.steeringScratch);
    Release(engine.steeringSine);
    Release(engine.steeringCosine);
}

// Spreads N points over half the subband rate, starting at subbandLow and ending one step short of
// the upper edge. With a rate of 8000, N = 4 and subbandLow = 0, the points are 0, 1000, 2000 and
// 3000. A missing axis is skipped.
void FillFrequencyAxis(EngineState& engine) {
    if (engine.frequencyAxis == nullptr) return;
    const int N = engine.pointCount;
    const double step = (engine.subbandRate * 0.5) / N;
    for (int i = 0; i < N; ++i) engine.frequencyAxis[i] = step * i + engine.subbandLow;
}

void AllocTrackerMatrices(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_TRACKER_MATRICES, FreeTrackerMatrices, [&engine] {
        const int K = engine.sinusoidCount;
        const std::int64_t k = K;
        if (IsEspritOrProny(engine)) {
            Allocate(engine.LineParams, 3 * k);
            Allocate(engine.EspritMatrix, k * k);
            // Gives the matrix a defined start before the first ESPRIT solve; the PRONY path
            // clears it and builds its companion matrix there instead.
            SetSuperdiagonal(engine.EspritMatrix, K);
            Allocate(engine.lineWorkA, 2 * k);
            Allocate(engine.lineWorkB, k);
            Allocate(engine.lineWorkComplex, 2 * k);
        }
        if (IsEsprit(engine)) {
            Allocate(engine.omega, k * k);
            SetSuperdiagonal(engine.omega, K);
            Allocate(engine.fitSolution, k);
            Allocate(engine.fitRealWork, k);
            Allocate(engine.projectedPair, 2 * k);
            Allocate(engine.windowPair, 2 * k);
            Allocate(engine.inverseCorrelation, k * k);
            SetLeadingIdentity(engine.inverseCorrelation, K, K);
            Allocate(engine.gainInput, 2 * k);
            Allocate(engine.omegaNu, k);
            Allocate(engine.lastBasisRow, k);
            Allocate(engine.rankFiveLeft, 5 * k);
            Allocate(engine.rankFiveRight, 5 * k);
            Allocate(engine.epsilonPair, 2 * k);
            Allocate(engine.deltaPair, 2 * k);
            Allocate(engine.gainOutput, 2 * k);
        }
        if (IsProny(engine)) {
            // The largest user is the Hessenberg reduction with 32 per order; the prediction fit
            // takes only 5 per order from the same array.
            Allocate(engine.pronyWork, 32 * k);
            Allocate(engine.pronyAmplitudes, k);
            Allocate(engine.pronyRoots, k);
        }
    });
}

void FreeTrackerMatrices(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_TRACKER_MATRICES;
    Release(engine.LineParams);
    Release(engine.EspritMatrix);
    Release(engine.lineWorkA);
    Release(engine.lineWorkB);
    Release(engine.lineWorkComplex);
    Release(engine.omega);
    Release(engine.fitSolution);
    Release(engine.fitRealWork);
    Release(engine.projectedPair);
    Release(engine.windowPair);
    Release(engine.inverseCorrelation);
    Release(engine.gainInput);
    Release(engine.omegaNu);
    Release(engine.lastBasisRow);
    Release(engine.rankFiveLeft);
    Release(engine.rankFiveRight);
    Release(engine.epsilonPair);
    Release(engine.deltaPair);
    Release(engine.gainOutput);
    Release(engine.pronyWork);
    Release(engine.pronyAmplitudes);
    Release(engine.pronyRoots);
}

// Runs inside the builder of AllocStageBuffers, so a failure here also takes down the stage
// arrays.
void AllocSubbandLengthBuffers(EngineState& engine) {
    const int n = engine.subbandLength;
    const std::int64_t len = n;
    if (IsEspritOrProny(engine)) Allocate(engine.complexBlock, len);
    if (IsEsprit(engine)) {
        Allocate(engine.sampleWindow, 2 * len - 1);
        Allocate(engine.dataPair, 2 * len);
        Allocate(engine.dataWindow, len * len);
        // The weights are square roots of the forgetting factors because the NP1 step forms Xw
        // Xw^T, which squares them. For n = 5 they run from 0.9801 to 1, so the oldest column
        // counts 0.9606 in the correlation.
        Allocate(engine.np1Weights, len);
        // Newest column n-1 gets weight 1, the oldest column 0 gets 0.99^((n-1)/2).
        for (int e = n - 1; e >= 0; --e) engine.np1Weights[n - 1 - e] = std::pow(0.99, e * 0.5);
        engine.newestWeight = 0.99;
        // The magnitude is the inverse of the oldest column's squared NP1 weight: n = 5 gives
        // about -1.041.
        engine.oldestWeight = -std::pow(0.99, 1.0 - n);
    }
    // The amplitude fit needs n + 2K' elements, and PRONY refuses 2K > n, so 2n is enough at any
    // accepted order.
    if (IsProny(engine)) Allocate(engine.pronyFitWork, 2 * len);
}

// Leaves absentBufferGroups alone; FreeStageBuffers clears the mark for the whole group.
void FreeSubbandLengthBuffers(EngineState& engine) {
    Release(engine.complexBlock);
    Release(engine.sampleWindow);
    Release(engine.dataPair);
    Release(engine.dataWindow);
    Release(engine.np1Weights);
    Release(engine.pronyFitWork);
}

void AllocTrackerWorkspace(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_TRACKER_WORKSPACE, FreeTrackerWorkspace, [&engine] {
        const int K = engine.sinusoidCount;
        const int n = engine.subbandLength;
        const std::int64_t k = K;
        const std::int64_t len = n;
        // For K of at least 1 the first term is the larger and covers the n elements declared for
        // PRONY's right-hand side; the second matters only when K is 0.
        if (IsEspritOrProny(engine)) Allocate(engine.compressedWindow, Max(k * len, len - k));
        // Sized for order K, it also holds the refit at a lower order, since (n - K) * K grows
        // with K up to n/2: for n = 16, order 4 needs 48 elements and order 3 needs 39.
        if (IsProny(engine)) Allocate(engine.compressedWindowNext, (len - k) * k);
        if (IsEsprit(engine)) {
            Allocate(engine.basis, len * k);
            // With K > n the last ones would fall outside the n x K array.
            if (K <= n) SetLeadingIdentity(engine.basis, K, n);
            // Holds the n x n weighted window and later the 5K solver work, which can be the
            // larger: n = 3 and K = 2 need 9 and 10.
            Allocate(engine.trackerWorkA, Max(len * len, 5 * k));
            // Must hold the n x n correlation and later Wup and Wdown side by side, 2K(n-1)
            // elements. For n = 8 and K = 7 that is 98 against 64, so n * n alone would be too
            // small.
            Allocate(engine.trackerWorkB,
                     Max(Max(Max(8, len * len), Max(2 * k * (len - 1), 5 * k)), 2 * k * k));
            Allocate(engine.trackerWorkC, Max(3 * k, 8));
        }
        // One spare column past the n x K matrix: the BLAS's complex matrix-vector product, called on
        // a row of it inside the least-squares solve, reads one stride past the row's last element.
        if (IsProny(engine)) Allocate(engine.vandermonde, len * (k + 1));
    });
}

void FreeTrackerWorkspace(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_TRACKER_WORKSPACE;
    Release(engine.compressedWindow);
    Release(engine.compressedWindowNext);
    Release(engine.basis);
    Release(engine.trackerWorkA);
    Release(engine.trackerWorkB);
    Release(engine.trackerWorkC);
    Release(engine.vandermonde);
}

void AllocateWorkBuffers(EngineState& engine) {
    AllocMusicEigenBuffers(engine);
    AllocTrackerMatrices(engine);
    AllocSpectrumBuffers(engine);
    AllocNoiseSubspaceBuffers(engine);
    AllocSteeringMatrix(engine);
    AllocProjection(engine);
    AllocStageBuffers(engine);
    AllocTrackerWorkspace(engine);
}

// stageCount must still have its value from the allocation, because the stage arrays are walked by
// it.
void FreeWorkBuffers(EngineState& engine) {
    FreeMusicEigenBuffers(engine);
    FreeTrackerMatrices(engine);
    FreeSpectrumBuffers(engine);
    FreeNoiseSubspaceBuffers(engine);
    FreeSteeringMatrix(engine);
    FreeProjection(engine);
    FreeStageBuffers(engine);
    FreeTrackerWorkspace(engine);
}
