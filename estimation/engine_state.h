#pragma once

#include <atomic>

#include "platform/vectorkit/complex_double.h"
#include "platform/vectorkit/fir_filter.h"

// The engine's part of the effect record: the settings the engine reads, the subband tree, every
// estimator work buffer and the carried tracker state. The effect object derives from it, so the
// engine operations take it by reference and never see the host side of the effect.
//
// Notation: M = matrixOrder, K = sinusoidCount, n = subbandLength, N = pointCount,
// S = stageCount, D = decimationFactor = 2^S. Matrices are stored column by column.
// Every pointer is an owned heap array or null; allocation zero-fills unless the work-buffer
// operations give other contents, and every release sets the pointer back to null.

enum Estimator : int { ESTIMATOR_MUSIC = 0, ESTIMATOR_ESPRIT = 1, ESTIMATOR_PRONY = 2 };
enum Tracker : int { TRACKER_FAPI = 0, TRACKER_NP1 = 1 };

// One pair of streaming split filters of a branch.
struct FirPair {
    fir_filter_state* low;   // made from lowpassTaps
    fir_filter_state* high;  // made from highpassTaps
};

// One stage of the split tree.
struct FilterStage {
    FirPair* pairs;  // 2^s pairs, one per branch j
    int outLength;   // samples per branch output: blockLength / 2^(s+1)
};

// Groups of work buffers that are allocated together: the bits of absentBufferGroups.
enum WorkBufferGroup : unsigned {
    BUFFERS_MUSIC_EIGEN = 1u << 0,
    BUFFERS_NOISE_SUBSPACE = 1u << 1,
    BUFFERS_STEERING_MATRIX = 1u << 2,
    BUFFERS_PROJECTION = 1u << 3,
    BUFFERS_SPECTRUM = 1u << 4,
    BUFFERS_TRACKER_MATRICES = 1u << 5,
    BUFFERS_STAGE = 1u << 6,  // the stage buffers with the subband-length buffers
    BUFFERS_TRACKER_WORKSPACE = 1u << 7,
    BUFFERS_FILTER_TREE = 1u << 8,
};

struct EngineState {
    // ---- Settings read by the engine (written by the frame's setters) ----
    int blockLength = 0;        // block length the tree and the stage buffers were built for
    int decimationFactor = 32;  // D
    int stageCount = 5;         // S = log2 D
    int subband = 0;            // chosen leaf, 0..D-1
    int subbandLength = 0;      // n = blockLength / D
    double subbandRate = 0.0;   // (sampleRate / D) truncated, in Hz
    double subbandLow = 0.0;    // lower band edge in Hz
    double subbandHigh = 0.0;   // upper band edge in Hz
    int matrixOrder = 10;       // M
    int sinusoidCount = 4;      // K
    int pointCount = 2048;      // N
    int estimator = ESTIMATOR_MUSIC;
    std::atomic<int> tracker{TRACKER_FAPI};
    double fullScale = 32768.0;  // full-scale value of the host's integer samples

    // Groups whose last allocation failed (memory ran out, or a buffer over the size limit of
    // work_buffers.h): every buffer of such a group is null, and Process skips every block until
    // an allocation of the group for later settings succeeds.
    unsigned absentBufferGroups = 0;

    // ---- Subband tree ----
    double lowpassTaps[64] = {};        // h
    double highpassTaps[64] = {};       // g[i] = (-1)^i h[i]
    FilterStage* filterTree = nullptr;  // S stages (an empty array when S = 0)
    double*** stageBuffers =
        nullptr;  // [s][b]: 2^(s+1) buffers of 2*outLength_s doubles (S = 0: [0][0] of n)

    // ---- MUSIC workspace ----
    double* covariance = nullptr;                    // M x M
    double* eigenvalues = nullptr;                   // M
    double* eigenWork = nullptr;                     // 26M
    int* eigenIntWork = nullptr;                     // 10M
    double* noiseSubspace = nullptr;                 // M x (M-K)
    int* eigenSupport = nullptr;                     // 2(M-K)
    complex_double* noiseSubspaceComplex = nullptr;  // M x (M-K)
    complex_double* steeringMatrix = nullptr;        // N x M
    complex_double* projection = nullptr;  // N x (M-K): column p = coordinate p of En^T a(w_k)
    // What steeringMatrix was last built for: the matrix depends only on M and N, so MUSIC rebuilds
    // it only when the order, the point count or the buffer itself changed (a fresh buffer is zero).
    int steeringOrder = 0;
    int steeringPoints = 0;
    const complex_double* steeringBuffer = nullptr;

    // ---- Spectrum buffers ----
    double* spectrum = nullptr;                  // 2N, first N used
    double* averageSpectrum = nullptr;           // 2N, first N used
    double* frequencyAxis = nullptr;             // N
    complex_double* gridPoints = nullptr;        // N
    complex_double* steeringArgument = nullptr;  // N
    double* steeringScratch = nullptr;           // N
    double* steeringSine = nullptr;              // N
    double* steeringCosine = nullptr;            // N

    // ---- Tracker matrices (K-sized) ----
    double* LineParams = nullptr;               // 3K: frequencies, amplitudes, phases with stride L
    double* EspritMatrix = nullptr;             // K x K
    double* lineWorkA = nullptr;                // 2K
    double* lineWorkB = nullptr;                // K
    complex_double* lineWorkComplex = nullptr;  // 2K
    double* omega = nullptr;                    // K x K
    complex_double* fitSolution = nullptr;      // K
    double* fitRealWork = nullptr;              // K
    double* projectedPair = nullptr;            // K x 2
    double* windowPair = nullptr;               // K x 2
    double* inverseCorrelation = nullptr;       // K x K
    double* gainInput = nullptr;                // K x 2
    double* omegaNu = nullptr;                  // K
    double* lastBasisRow = nullptr;             // K
    double* rankFiveLeft = nullptr;             // K x 5
    double* rankFiveRight = nullptr;            // K x 5
    double* epsilonPair = nullptr;              // K x 2
    double* deltaPair = nullptr;                // K x 2
    double* gainOutput = nullptr;               // K x 2
    double* pronyWork = nullptr;                // 32K
    complex_double* pronyAmplitudes = nullptr;  // K
    complex_double* pronyRoots = nullptr;       // K

    // ---- Subband-length buffers (allocated with the stage buffers) ----
    complex_double* complexBlock = nullptr;  // n
    double* sampleWindow = nullptr;          // 2n-1
    double* dataPair = nullptr;              // n x 2
    double* dataWindow = nullptr;            // n x n
    double* np1Weights = nullptr;            // n
    complex_double* pronyFitWork = nullptr;  // 2n
    double newestWeight = 0.0;               // 0.99
    double oldestWeight = 0.0;               // -(0.99^(1-n))

    // ---- Tracker workspace (K and n sized) ----
    double* compressedWindow = nullptr;      // max(K*n, n-K)
    double* compressedWindowNext = nullptr;  // (n-K) x K, PRONY only
    double* basis = nullptr;                 // n x K
    double* trackerWorkA = nullptr;          // max(n*n, 5K)
    double* trackerWorkB = nullptr;          // max(8, n*n, 2K(n-1), 5K, 2K*K)
    double* trackerWorkC = nullptr;          // max(3K, 8)
    complex_double* vandermonde = nullptr;   // n x K, and one spare column

    // ---- FAPI working fields: fixed 2 x 2 blocks of one step, written before read ----
    double epsilonBlock[4] = {};
    double tauFactorBlock[4] = {};
    double tauBlock[4] = {};
    double etaBlock[4] = {};
    int luPivots[2] = {};

    // ---- NP1 ----
    int np1SolveCounter = 1;  // steps towards the next ESPRIT solve; lives as long as the effect

    // ---- Data window ring (both trackers) ----
    // dataWindow is kept as a ring of n columns: the oldest data vector is physical column
    // dataWindowStart % n, the newest the one before it. The trackers' reset, also run after a
    // change of n, puts it back to 0; taken modulo n at every use, so a value left from another n
    // over a window renewed with zeros is harmless.
    int dataWindowStart = 0;
};
