#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "estimation/engine_state.h"

// Allocate/release pairs of the estimator work buffers. Each allocation reads the settings at the
// time of the call and allocates only the buffers of the current estimator, zero-filled unless
// noted (a field that still holds an array is released first, so nothing leaks); each release
// frees every non-null field of its group and nulls it (twice is harmless). Size formulas that
// come out negative (2n-1 with n = 0) give empty arrays.
//
// No allocation failure leaves these operations: a group whose allocation fails (memory ran out,
// or one of its buffers would exceed MAX_WORK_BUFFER_BYTES) is released again and marked in
// absentBufferGroups, so a group is whole or absent, and Process skips every block while any
// group is absent. The group's release clears the mark; its next allocation, after a setting
// changed, tries again.

// The most bytes one work buffer may take. Sizes grow with products of settings (N x M, n x n), so
// values the setters accept can ask for gigabytes: a 32-bit process cannot map them, and no
// real-time configuration needs them. A larger buffer counts as a failed allocation.
inline constexpr std::int64_t MAX_WORK_BUFFER_BYTES = std::int64_t{256} << 20;

// A zero-filled array of count elements (none when count <= 0). Throws std::bad_alloc when the
// array would take more than MAX_WORK_BUFFER_BYTES or memory runs out.
template <typename T>
T* NewZeroedArray(std::int64_t count) {
    if (count < 0) count = 0;
    if (count > MAX_WORK_BUFFER_BYTES / static_cast<std::int64_t>(sizeof(T))) {
        throw std::bad_array_new_length();
    }
    return new T[static_cast<std::size_t>(count)]();
}

void AllocMusicEigenBuffers(
    EngineState& engine);  // covariance, eigenvalues, eigenWork, eigenIntWork
void FreeMusicEigenBuffers(EngineState& engine);
void AllocNoiseSubspaceBuffers(
    EngineState& engine);  // noiseSubspace, eigenSupport, noiseSubspaceComplex
void FreeNoiseSubspaceBuffers(EngineState& engine);
void AllocSteeringMatrix(EngineState& engine);  // steeringMatrix (MUSIC): N x M
void FreeSteeringMatrix(EngineState& engine);
void AllocProjection(EngineState& engine);  // projection (MUSIC): (M-K) x N
void FreeProjection(EngineState& engine);
void AllocSpectrumBuffers(EngineState& engine);  // spectrum, averageSpectrum, frequencyAxis, grid
void FreeSpectrumBuffers(EngineState& engine);
void AllocTrackerMatrices(EngineState& engine);  // the K-sized line and tracker matrices
void FreeTrackerMatrices(EngineState& engine);
void AllocTrackerWorkspace(EngineState& engine);  // the K- and n-sized tracker workspace
void FreeTrackerWorkspace(EngineState& engine);
// The subband-length estimator buffers (complexBlock ... pronyFitWork and the two weights); run
// by AllocStageBuffers / FreeStageBuffers after the stage buffers.
void AllocSubbandLengthBuffers(EngineState& engine);
void FreeSubbandLengthBuffers(EngineState& engine);

// Runs fill, which allocates the buffers of one group, with the group's bit in absentBufferGroups
// cleared; when an allocation fails, release frees the group again and the bit is set.
template <typename Fill>
void AllocateGroup(EngineState& engine, unsigned group, void (*release)(EngineState&), Fill fill) {
    engine.absentBufferGroups &= ~group;
    try {
        fill();
    } catch (const std::bad_alloc&) {
        release(engine);
        engine.absentBufferGroups |= group;
    }
}

// All groups in their fixed order (stage buffers included, filter tree excluded).
void AllocateWorkBuffers(EngineState& engine);
void FreeWorkBuffers(EngineState& engine);

// Start values shared with the trackers' reset, written over a zeroed matrix (column-major):
// ones on the superdiagonal of a K x K matrix (row i-1, column i), and ones at row i, column i for
// i < K of a matrix with the given leading dimension.
void SetSuperdiagonal(double* matrix, int K);
void SetLeadingIdentity(double* matrix, int K, int leadingDimension);

// Refills frequencyAxis (when it exists) from subbandLow, subbandRate and pointCount.
void FillFrequencyAxis(EngineState& engine);
