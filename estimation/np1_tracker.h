#pragma once

#include "estimation/engine_state.h"

// NP1 subspace tracker: one power iteration per data vector on the exponentially weighted
// correlation of the data window, followed by a QR re-orthonormalisation of the basis; every n-th
// step it also solves the ESPRIT least-squares problem Wup Psi = Wdown into EspritMatrix.
//
// Works on the tracker state shared with the FAPI tracker (n = subbandLength, K = sinusoidCount,
// 1 <= K <= n-1): dataWindow X (n x n, a ring of columns), basis W (n x K), EspritMatrix
// Phi (K x K), the constant np1Weights w[j] = 0.99^((n-1-j)/2) (1 for the newest column) and
// np1SolveCounter, which counts the steps towards the next solve and is never reset.
//
// Scratch: trackerWorkA holds the weighted window Xw (n x n), then Y = Cx W (n x K), then the
// least-squares work (5K); trackerWorkB holds Cx = Xw Xw^T (upper triangle), then the QR work (K),
// then Wup and Wdown ((n-1) x K each, the solution overwriting Wdown); trackerWorkC holds the
// Householder factors, then the singular values (K each).

// One tracker step for the data vector x[0..n-1] (oldest sample first). Does nothing unless
// 1 <= K <= n-1. [processing thread] Allocates nothing.
void Np1TrackerStep(EngineState& engine, const double* x, int n, int K);
