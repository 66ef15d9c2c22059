#pragma once

#include "estimation/engine_state.h"

// MUSIC pseudo-spectrum of one subband block x[0..n-1] with matrix order M and K sinusoids on N
// grid points from 0 to pi. Returns 0 when spectrum[0..N-1] was written, -1 when it returned early
// and left spectrum untouched. The MUSIC buffers must be allocated for the same M, K and N.
int MusicPseudoSpectrum(EngineState& engine, int M, const double* x, int n, int K, int N,
                        double* spectrum);
