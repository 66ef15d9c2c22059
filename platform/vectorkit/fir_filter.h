#pragma once

// Streaming single-rate FIR filter over doubles: one state record with create, run and free beside
// it; nothing else touches the record.
//
// fir_filter_run computes dst[k] = sum_{j=0}^{tapCount-1} taps[j] * x[k-j] for k = 0..count-1, where
// x[m] for m < 0 are the last inputs of earlier calls on the same state (zeros before the first
// call, or the delay line given at creation); afterwards the state holds the newest tapCount-1
// inputs. Statuses: 0 success, negative refused with nothing written.

struct fir_filter_state;

// Creates a state from tapCount taps (copied). delayLine, when not null, gives the tapCount-1
// previous inputs, oldest first; null starts from zeros.
int fir_filter_create(fir_filter_state** state, const double* taps, int tapCount,
                      const double* delayLine);
// Filters count samples of src into dst (src and dst must not overlap).
int fir_filter_run(const double* src, double* dst, int count, fir_filter_state* state);
// Releases a state; null is ignored.
void fir_filter_free(fir_filter_state* state);
