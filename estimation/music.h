#pragma once

#include "estimation/engine_state.h"

// MUSIC pseudo-spectrum of one subband block x[0..n-1] (oldest first) with matrix order M and K
// sinusoids on N grid points w_k = k * pi_t / (N-1), pi_t = 3.14159265358979:
// spectrum[k] = 1 / |En^T a(w_k)|, with En the eigenvectors of the M-K smallest eigenvalues of the
// forward-backward covariance of order M and a(w)_m = e^(-j m w); 0 where that length is exactly 0.
//
// Returns 0 when spectrum[0..N-1] was written, -1 when it returned early and left spectrum
// untouched: no noise subspace (M - K < 1), a block shorter than M, an eigen-solver failure or fewer
// eigenpairs than M-K found (a block with NaN or infinite samples), N <= 1, or MUSIC buffers that
// are not allocated. The MUSIC buffers must be allocated for the same M, K and N. Allocates nothing;
// the steering matrix is rebuilt only when M, N or its buffer changed.
int MusicPseudoSpectrum(EngineState& engine, int M, const double* x, int n, int K, int N,
                        double* spectrum);
