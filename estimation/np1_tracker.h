#pragma once

#include "estimation/engine_state.h"

// One NP1 subspace-tracker step for the data vector x[0..n-1] (oldest first).
void Np1TrackerStep(EngineState& engine, const double* x, int n, int K);
