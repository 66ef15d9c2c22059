#pragma once

// Streaming single-rate FIR filter over doubles: one state record with create, run and free beside
// it; nothing else touches the record.
//
// fir_filter_run computes dst[k] = sum_{j=0}^{tapCount-1} taps[j] * x[k-j] for k = 0..count-1, where
// x[m] for m < 0 are the last inputs of earlier calls on the same state (zeros before the first
// call, or the delay line given at creation); afterwards the state holds the newest tapCount-1
// inputs. Statuses (see vector_ops.h): 0 success, negative refused with nothing written.
// No call but the two create calls allocates.

struct fir_filter_state;

// Creates a state from tapCount taps (copied). delayLine, when not null, gives the tapCount-1
// previous inputs, oldest first; null starts from zeros.
int fir_filter_create(fir_filter_state** state, const double* taps, int tapCount,
                      const double* delayLine);
// Creates the two states of a decimated pair (fir_filter_run_decimated_pair) from lowTaps and
// highTaps, tapCount each, both starting from delayLine as fir_filter_create starts one. Above 64
// taps the low state also holds the pair's working lanes (the high state never does). On failure
// neither state is made.
int fir_filter_create_pair(fir_filter_state** low, fir_filter_state** high, const double* lowTaps,
                           const double* highTaps, int tapCount, const double* delayLine);
// Filters count samples of src into dst (src and dst must not overlap).
int fir_filter_run(const double* src, double* dst, int count, fir_filter_state* state);
// Runs two filters of the same length over the same input and keeps only their even outputs:
// lowDst[i] = y_low[2i] and highDst[i] = y_high[2i] for i = 0..(count+1)/2-1, where y_low and
// y_high are what fir_filter_run would give on each state. With alternateHigh nonzero the kept high
// outputs of odd i are negated (highDst[i] = (-1)^i y_high[2i], i counted from 0 in every call).
// Both states advance exactly as fir_filter_run would advance them, and must have started from the
// same delay line. When the high taps are the low taps with alternating signs (g[j] = (-1)^j h[j])
// the even and odd partial sums are shared, so the pair costs one filter at half rate. Outputs must
// not overlap src. Above 64 taps low must be a low state of fir_filter_create_pair, which holds the
// working lanes; any other is refused with VECTOR_BAD_SIZE.
int fir_filter_run_decimated_pair(const double* src, double* lowDst, double* highDst, int count,
                                  fir_filter_state* low, fir_filter_state* high, int alternateHigh);
// Releases a state; null is ignored.
void fir_filter_free(fir_filter_state* state);
