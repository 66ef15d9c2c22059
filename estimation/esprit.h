#pragma once

#include "estimation/engine_state.h"

// ESPRIT line frequencies, amplitudes and phases from EspritMatrix and the block x[0..n-1].
// params is LineParams (3K doubles, stride K). Returns K when amplitudes were written, 0 when the
// fit failed.
int EspritLineParameters(EngineState& engine, int K, const double* x, int n, double* params,
                         double fs);
// Places L lines (frequencies and amplitudes with stride L) into spectrum[0..N-1].
void LinesToSpectrum(EngineState& engine, const double* params, int L, double* spectrum, int N);
