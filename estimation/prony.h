#pragma once

#include "estimation/engine_state.h"

// Prony line parameters: a forward linear-prediction fit of order K (lowered once to the fit's
// numerical rank), the prediction polynomial's roots as poles, and a complex least-squares fit of
// the poles' powers to the block for the amplitudes.
//
// Scratch (n = subbandLength, K = sinusoidCount bounds the order K'):
//   compressedWindow      b, then the coefficients a (ld n)
//   compressedWindowNext  the prediction matrix A ((n-K') x K', ld n-K')
//   lineWorkB             singular values, the balancing scale, the Hessenberg factors (K each)
//   pronyWork             real work of every solver (32K)
//   EspritMatrix          the companion matrix Cm (K' x K', ld K')
//   lineWorkA             the roots' real parts, then their imaginary parts (K' each)
//   lineWorkComplex       the roots z (K' complex)
//   vandermonde           V(t,k) = z(k)^t (n x K' complex, ld n)
//   complexBlock          the block as complex values, then the amplitudes h
//   pronyFitWork          complex work of the amplitude solve (n + 2K')
//   pronyAmplitudes, pronyRoots  copies of h and z

// Fits at most K lines to x[0..n-1] (oldest first, already divided by the full-scale value) and
// writes params (LineParams, 3K doubles, all cleared first) with the stride K': frequencies in Hz,
// then amplitudes 2|h|; phases are not computed. Returns K' (1..K), or 0 when no line could be
// fitted (an all-zero block, or K outside 1..n/2). [processing thread] Allocates nothing.
int PronyLineParameters(EngineState& engine, const double* x, int n, int K, double* params,
                        double fs);

// Real and imaginary part of z^m for z = re + i im and m >= 0, in polar form with the angle
// atan(im / re) corrected by (-1)^m when re < 0. For z = 0 the result is 1 for m = 0 and 0 after.
double ComplexPowerRe(int m, double re, double im);
double ComplexPowerIm(int m, double re, double im);

// The PRONY estimator for one subband block x[0..n-1], n = subbandLength: fits the lines into
// LineParams and writes spectrum[0..pointCount-1] with the order the fit returned.
// [processing thread] Allocates nothing.
void PronyBlockSpectrum(EngineState& engine, const double* x);
