#pragma once

#include "estimation/engine_state.h"

// FAPI subspace tracker: an n x K signal-subspace basis over a sliding, exponentially forgotten
// (factor 0.99) window of the last n data vectors, updated by one rank-two step per data vector,
// with the K x K EspritMatrix kept up to date by a recursion of its own.
//
// Tracker state (fields of EngineState, n = subbandLength, K = sinusoidCount, 1 <= K <= n-1):
//   dataWindow          X      n x n, ld n   the last n data vectors as a ring of columns
//                                            (dataWindowStart: physical column of the oldest)
//   basis               W      n x K, ld n   orthonormal columns in exact arithmetic
//   inverseCorrelation  Z      K x K, ld K   inverse of the compressed data correlation
//   compressedWindow    Yw     K x n, ld K   column j stands for W^T X(:,j)
//   omega               Omega  K x K, ld K   Wup^T Wdown
//   EspritMatrix        Phi    K x K, ld K   Omega + nu u^T / (1 - |nu|^2)
//   lastBasisRow        nu     K             W(n-1,:) after the previous step
//   omegaNu             u      K             Omega^T nu after the previous step
//   newestWeight, oldestWeight               J0 = 0.99 and J1 = -(0.99^(1-n)), read only
// Wup and Wdown are W without its last and without its first row.

// One tracker step for the data vector x[0..n-1] (oldest sample first). Returns false after a
// normal step and true when the 2 x 2 gain system was ill-conditioned (reciprocal condition number
// below 0.01, or NaN) and the state was reset; the caller then repeats the step once with the same
// vector and ignores the second result. Does nothing and returns false unless 1 <= K <= n-1.
// [processing thread] Allocates nothing.
bool FapiTrackerStep(EngineState& engine, const double* x, int n, int K);

// Puts the tracked subspace back to its start values, the contents its buffers get at allocation:
// X = 0 with the oldest column at physical column 0, W = [I_K; 0], Z = I_K, Yw = 0,
// Omega = Phi = ones on the superdiagonal, nu = u = 0. X, W and Phi are NP1's state as well, so
// this restarts both trackers (NP1's solve counter, which only paces its solves, is kept). Run by
// the FAPI step on an ill-conditioned gain system, by the ESPRIT block on a non-finite state and
// by the effect after a change of n. Expects the ESPRIT buffers for n and K, 1 <= K <= n-1.
void ResetSubspaceTrackers(EngineState& engine, int n, int K);

// In-place principal square root of a symmetric 2 x 2 column-major matrix a[4], by its
// eigen-decomposition. Only the upper triangle a[0], a[2], a[3] is read; a negative eigenvalue
// gives NaN entries.
void SymSqrt2x2(double* a);
// Copies src[4] to dst[4], then applies SymSqrt2x2 to dst; src is not changed.
void SymSqrt2x2Copy(const double* src, double* dst);

// ---- The data window ring, shared by both trackers ----
// Address of window column j (0 = oldest, n-1 = newest) of the n x n dataWindow.
const double* DataWindowColumn(const EngineState& engine, int n, int j);
// Slides the window by one data vector: the oldest column leaves, x[0..n-1] enters as the newest.
void DataWindowPush(EngineState& engine, const double* x, int n);
