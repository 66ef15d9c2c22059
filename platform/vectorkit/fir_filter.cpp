#include "platform/vectorkit/fir_filter.h"

#include <cstring>
#include <new>

#include "platform/vectorkit/hot_clones.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

// Input samples taken into the working line per pass; even, so that the phase of the kept outputs
// of the decimated pair is the same in every pass.
constexpr int kChunk = 1024;

}  // namespace

// line holds history (tapCount-1 newest past inputs, oldest first) followed by room for one chunk
// of new input; evenLine and oddLine are the even and odd positions of line, for the decimated
// pair.
struct fir_filter_state {
    int tapCount;
    double* taps;
    double* line;
    double* evenLine;
    double* oddLine;
};

int fir_filter_create(fir_filter_state** state, const double* taps, int tapCount,
                      const double* delayLine) {
    if (state == nullptr || taps == nullptr) return VECTOR_NULL_POINTER;
    if (tapCount < 1) return VECTOR_BAD_SIZE;
    const int history = tapCount - 1;
    const std::size_t lineLength = static_cast<std::size_t>(history + kChunk);
    const std::size_t halfLength = lineLength / 2 + 1;
    auto* created =
        new (std::nothrow) fir_filter_state{tapCount, nullptr, nullptr, nullptr, nullptr};
    if (created == nullptr) return VECTOR_NO_MEMORY;
    created->taps = new (std::nothrow) double[static_cast<std::size_t>(tapCount)];
    created->line = new (std::nothrow) double[lineLength]();
    created->evenLine = new (std::nothrow) double[halfLength]();
    created->oddLine = new (std::nothrow) double[halfLength]();
    if (created->taps == nullptr || created->line == nullptr || created->evenLine == nullptr ||
        created->oddLine == nullptr) {
        fir_filter_free(created);
        return VECTOR_NO_MEMORY;
    }
    std::memcpy(created->taps, taps, sizeof(double) * static_cast<std::size_t>(tapCount));
    if (delayLine != nullptr && history > 0) {
        std::memcpy(created->line, delayLine, sizeof(double) * static_cast<std::size_t>(history));
    }
    *state = created;
    return VECTOR_OK;
}

void fir_filter_free(fir_filter_state* state) {
    if (state == nullptr) return;
    delete[] state->taps;
    delete[] state->line;
    delete[] state->evenLine;
    delete[] state->oddLine;
    delete state;
}

namespace {

// Appends count (<= kChunk) new inputs behind the history.
void LoadChunk(fir_filter_state* state, const double* src, int count) {
    std::memcpy(state->line + (state->tapCount - 1), src,
                sizeof(double) * static_cast<std::size_t>(count));
}

// Keeps the newest tapCount-1 samples of the line as the history for the next pass.
void AdvanceHistory(fir_filter_state* state, int count) {
    const int history = state->tapCount - 1;
    std::memmove(state->line, state->line + count,
                 sizeof(double) * static_cast<std::size_t>(history));
}

// Outputs taken together with their sums in registers: enough independent sums to keep the
// multiply-add units busy (the decimated pair has two sums per output, so it needs half as many).
constexpr int kDirectLanes = 32;
constexpr int kLanes = 16;

// dst[start+i] = sum_j taps[j] * line[history + start + i - j] for i < kDirectLanes, over j in order.
VECTORKIT_HOT void DirectLanes(const fir_filter_state* state, int start, double* __restrict dst) {
    const int tapCount = state->tapCount;
    const double* taps = state->taps;
    const double* line = state->line + (tapCount - 1) + start;
    double sum[kDirectLanes] = {};
    for (int j = 0; j < tapCount; ++j) {
        const double tap = taps[j];
        const double* __restrict x = line - j;
        for (int i = 0; i < kDirectLanes; ++i) sum[i] += tap * x[i];
    }
    for (int i = 0; i < kDirectLanes; ++i) dst[start + i] = sum[i];
}

// dst[k] = sum_j taps[j] * line[history + k - j] for k = 0..count-1.
void FilterChunk(const fir_filter_state* state, double* __restrict dst, int count) {
    const int tapCount = state->tapCount;
    const double* taps = state->taps;
    const double* line = state->line + (tapCount - 1);
    int start = 0;
    for (; start + kDirectLanes <= count; start += kDirectLanes) DirectLanes(state, start, dst);
    for (int k = start; k < count; ++k) {
        double sum = 0.0;
        for (int j = 0; j < tapCount; ++j) sum += taps[j] * line[k - j];
        dst[k] = sum;
    }
}

// Splits the line (history plus count new inputs) into its even and odd positions.
VECTORKIT_HOT void Deinterleave(fir_filter_state* state, int count) {
    const int total = state->tapCount - 1 + count;
    const double* __restrict line = state->line;
    double* __restrict even = state->evenLine;
    double* __restrict odd = state->oddLine;
    // One pass over the pairs, then the last even position of an odd total.
    int p = 0;
    for (; 2 * p + 1 < total; ++p) {
        even[p] = line[2 * p];
        odd[p] = line[2 * p + 1];
    }
    if (2 * p < total) even[p] = line[2 * p];
}

// The samples line[history - j + 2i], i = 0, 1, ..., as a contiguous run of one of the two phases.
const double* PhaseRun(const fir_filter_state* state, int j) {
    const int position = state->tapCount - 1 - j;
    return ((position & 1) != 0 ? state->oddLine : state->evenLine) + (position >> 1);
}

// Even outputs of one filter over the deinterleaved line: dst[i] = sum_j taps[j] line[history+2i-j].
void FilterChunkEven(const fir_filter_state* line, const double* taps, double* __restrict dst,
                     int outCount) {
    const int tapCount = line->tapCount;
    for (int i = 0; i < outCount; ++i) {
        double sum = 0.0;
        for (int j = 0; j < tapCount; ++j) sum += taps[j] * PhaseRun(line, j)[i];
        dst[i] = sum;
    }
}

// Even outputs of h and of g[j] = (-1)^j h[j] at once: with E the sum over the even taps and O over
// the odd ones, the low output is E + O and the high output E - O. Outputs are taken kLanes at a
// time with their sums in registers; the even and the odd sums give independent chains.

VECTORKIT_HOT void MirroredLanes(const fir_filter_state* line, int start, double* __restrict lowDst,
                                 double* __restrict highDst) {
    const int tapCount = line->tapCount;
    const double* taps = line->taps;
    double evenSum[kLanes] = {};
    double oddSum[kLanes] = {};
    // Tap j reads the phase run of position history - j; one tap pair further back both runs
    // start one sample earlier.
    int j = 0;
    if (tapCount >= 2) {
        const double* evenTapRun = PhaseRun(line, 0) + start;
        const double* oddTapRun = PhaseRun(line, 1) + start;
        for (; j + 1 < tapCount; j += 2) {
            const double evenTap = taps[j];
            const double oddTap = taps[j + 1];
            const double* __restrict xe = evenTapRun - j / 2;
            const double* __restrict xo = oddTapRun - j / 2;
            for (int i = 0; i < kLanes; ++i) {
                evenSum[i] += evenTap * xe[i];
                oddSum[i] += oddTap * xo[i];
            }
        }
    }
    if (j < tapCount) {
        const double evenTap = taps[j];
        const double* __restrict xe = PhaseRun(line, j) + start;
        for (int i = 0; i < kLanes; ++i) evenSum[i] += evenTap * xe[i];
    }
    for (int i = 0; i < kLanes; ++i) {
        lowDst[start + i] = evenSum[i] + oddSum[i];
        highDst[start + i] = evenSum[i] - oddSum[i];
    }
}

void FilterChunkEvenMirrored(const fir_filter_state* line, double* __restrict lowDst,
                             double* __restrict highDst, int outCount) {
    const int tapCount = line->tapCount;
    const double* taps = line->taps;
    int start = 0;
    for (; start + kLanes <= outCount; start += kLanes) MirroredLanes(line, start, lowDst, highDst);
    for (int i = start; i < outCount; ++i) {
        double evenSum = 0.0;
        double oddSum = 0.0;
        for (int j = 0; j < tapCount; ++j) {
            const double product = taps[j] * PhaseRun(line, j)[i];
            if ((j & 1) != 0) {
                oddSum += product;
            } else {
                evenSum += product;
            }
        }
        lowDst[i] = evenSum + oddSum;
        highDst[i] = evenSum - oddSum;
    }
}

bool HasMirroredTaps(const fir_filter_state* low, const fir_filter_state* high) {
    for (int j = 0; j < low->tapCount; ++j) {
        const double expected = (j & 1) != 0 ? -low->taps[j] : low->taps[j];
        if (high->taps[j] != expected) return false;
    }
    return true;
}

}  // namespace

int fir_filter_run(const double* src, double* dst, int count, fir_filter_state* state) {
    if (src == nullptr || dst == nullptr || state == nullptr) return VECTOR_NULL_POINTER;
    if (count < 0) return VECTOR_BAD_SIZE;
    for (int done = 0; done < count; done += kChunk) {
        const int length = count - done < kChunk ? count - done : kChunk;
        LoadChunk(state, src + done, length);
        FilterChunk(state, dst + done, length);
        AdvanceHistory(state, length);
    }
    return VECTOR_OK;
}

int fir_filter_run_decimated_pair(const double* src, double* lowDst, double* highDst, int count,
                                  fir_filter_state* low, fir_filter_state* high) {
    if (src == nullptr || lowDst == nullptr || highDst == nullptr || low == nullptr ||
        high == nullptr) {
        return VECTOR_NULL_POINTER;
    }
    if (count < 0 || low->tapCount != high->tapCount) return VECTOR_BAD_SIZE;
    const bool mirrored = HasMirroredTaps(low, high);
    const int history = low->tapCount - 1;
    for (int done = 0; done < count; done += kChunk) {
        const int length = count - done < kChunk ? count - done : kChunk;
        const int outCount = (length + 1) / 2;
        double* lowOut = lowDst + done / 2;
        double* highOut = highDst + done / 2;
        LoadChunk(low, src + done, length);
        Deinterleave(low, length);
        if (mirrored) {
            FilterChunkEvenMirrored(low, lowOut, highOut, outCount);
        } else {
            FilterChunkEven(low, low->taps, lowOut, outCount);
            FilterChunkEven(low, high->taps, highOut, outCount);
        }
        AdvanceHistory(low, length);
    }
    // Both filters saw the same input: the high state takes the low state's history.
    std::memcpy(high->line, low->line, sizeof(double) * static_cast<std::size_t>(history));
    return VECTOR_OK;
}
