#pragma once

#include "estimation/engine_state.h"

// Prony line parameters of the block x[0..n-1] (already divided by the full-scale value) with at
// most K lines. Returns the order used (1..K), or 0 when no line could be fitted.
int PronyLineParameters(EngineState& engine, const double* x, int n, int K, double* params,
                        double fs);
// Real and imaginary part of z^m for z = re + i im and m >= 0.
double ComplexPowerRe(int m, double re, double im);
double ComplexPowerIm(int m, double re, double im);
