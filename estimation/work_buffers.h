#pragma once

#include "estimation/engine_state.h"

// Allocate/release pairs of the estimator work buffers. Each allocation reads the settings at the
// time of the call and allocates only the buffers of the current estimator, zero-filled unless
// noted (a field that still holds an array is released first, so nothing leaks); each release
// frees every non-null field of its group and nulls it (twice is harmless). Size formulas that
// come out negative (2n-1, 2n-2 with n = 0) give empty arrays.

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
