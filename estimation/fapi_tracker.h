#pragma once

#include "estimation/engine_state.h"

// One FAPI subspace-tracker step for the data vector x[0..n-1] (oldest first). Returns false after
// a normal step and true after a reset; after true the caller repeats the step once.
bool FapiTrackerStep(EngineState& engine, const double* x, int n, int K);
// In-place square root of a symmetric 2 x 2 column-major matrix.
void SymSqrt2x2(double* a);
// Copies src to dst, then applies SymSqrt2x2 to dst.
void SymSqrt2x2Copy(const double* src, double* dst);
