#pragma once

#include "estimation/engine_state.h"

// ESPRIT line parameters and the line-to-spectrum builder.
//
// LineParams (3K doubles, K = sinusoidCount) holds L lines with stride L:
//   [0, L)    frequencies in Hz (a pole below the real axis gives a negative frequency)
//   [L, 2L)   amplitudes 2|c| in full-scale units
//   [2L, 3L)  phases arg c in radians (ESPRIT only)
// L = K for ESPRIT, the order PronyLineParameters returned for PRONY.

// Line frequencies from the eigenvalues of EspritMatrix (K x K), then amplitudes and phases by a
// least-squares fit of the K complex exponentials to the block x[0..n-1] (oldest first), through
// the closed-form Gram matrix and a Hermitian positive definite solve; a pole of modulus below one
// half (a decay, not a line) gets amplitude 0, the fit itself unchanged. params is LineParams; all
// 3K entries are cleared first. Returns K when amplitudes and phases were written, 0 when the Gram
// matrix was not positive definite (the frequencies stay written), 0 with everything cleared
// when K >= n (no shift-invariance problem to solve).
// [processing thread] Allocates nothing.
int EspritLineParameters(EngineState& engine, int K, const double* x, int n, double* params,
                         double fs);

// Writes L lines (frequencies params[0..L-1], amplitudes params[L..2L-1]) into spectrum[0..N-1]:
// everything 0, then for each line with 0 < f < subbandRate/2 the bin RoundHalfUp(2f/fs * N),
// when inside 1..N-1, gets fullScale * amplitude (a later line overwrites an earlier one). A line
// of amplitude 0 writes nothing. [processing thread]
void LinesToSpectrum(EngineState& engine, const double* params, int L, double* spectrum, int N);

// frequencies[k] = arg(poles[k]) * fs / (2 pi), arg 0 = 0, for k = 0..count-1.
void PoleFrequencies(const complex_double* poles, int count, double fs, double* frequencies);
// amplitudes[k] = 2 |c[k]|, for k = 0..count-1.
void LineAmplitudes(const complex_double* c, int count, double* amplitudes);

// The ESPRIT estimator for one subband block x[0..n-1] (already divided by the full-scale value),
// n = subbandLength: enters the block into sampleWindow, runs the chosen tracker (FAPI, or NP1
// for any other tracker value; read once per block) on each of its n data vectors, repeating a
// FAPI step once after a reset, then writes LineParams and spectrum[0..pointCount-1] from the
// current block, and keeps the newest n-1 samples for the next block. [processing thread]
// Allocates nothing.
void EspritBlockSpectrum(EngineState& engine, const double* x);
