#include "platform/vectorkit/fir_filter.h"

#include <cstring>
#include <new>

#include "platform/vectorkit/hot_clones.h"
#include "platform/vectorkit/vector_ops.h"

// Four doubles lane by lane, in one vector register where the processor has 256-bit vectors.
typedef double Lane4 __attribute__((vector_size(4 * sizeof(double))));
typedef long long Index4 __attribute__((vector_size(4 * sizeof(long long))));

namespace {

// Input samples taken into the working line per pass; even, so that the phase of the kept outputs
// of the decimated pair is the same in every pass.
constexpr int kChunk = 1024;

// Rows of the decimated pair's lane array per phase: the lane rows of a whole pass
// (kChunk / 2 outputs in 4 lanes) plus the rows of the history, a multiple of 4.
constexpr int LaneRows(int tapCount) { return (kChunk / 8 + (tapCount - 1) / 2 + 3) / 4 * 4; }
// Up to this many taps the decimated pair keeps its lane array on the stack: one array for every
// state, which stays in the first-level cache from call to call. Longer filters use their own.
constexpr int kStackLaneTaps = 64;

}  // namespace

// line holds history (tapCount-1 newest past inputs, oldest first) followed by room for one chunk
// of new input. lanes holds the decimated pair's working line of one pass rearranged for its vector
// lanes (see BuildLanes); only a pair's low state of more than kStackLaneTaps taps has them (null
// otherwise).
struct fir_filter_state {
    int tapCount;
    double* taps;
    double* line;
    Lane4* lanes;
};

namespace {

// A state of tapCount taps (copied) whose delay line starts from delayLine (null: zeros); with
// withLanes and more than kStackLaneTaps taps it also holds the decimated pair's lanes. Null when
// memory runs out.
fir_filter_state* NewState(const double* taps, int tapCount, const double* delayLine,
                           bool withLanes) {
    const int history = tapCount - 1;
    const std::size_t lineLength = static_cast<std::size_t>(history + kChunk);
    const bool ownLanes = withLanes && tapCount > kStackLaneTaps;
    auto* created = new (std::nothrow) fir_filter_state{tapCount, nullptr, nullptr, nullptr};
    if (created == nullptr) return nullptr;
    created->taps = new (std::nothrow) double[static_cast<std::size_t>(tapCount)];
    created->line = new (std::nothrow) double[lineLength]();
    if (ownLanes) {
        created->lanes = new (std::nothrow) Lane4[2 * static_cast<std::size_t>(LaneRows(tapCount))];
    }
    if (created->taps == nullptr || created->line == nullptr ||
        (ownLanes && created->lanes == nullptr)) {
        fir_filter_free(created);
        return nullptr;
    }
    std::memcpy(created->taps, taps, sizeof(double) * static_cast<std::size_t>(tapCount));
    if (delayLine != nullptr && history > 0) {
        std::memcpy(created->line, delayLine, sizeof(double) * static_cast<std::size_t>(history));
    }
    return created;
}

}  // namespace

int fir_filter_create(fir_filter_state** state, const double* taps, int tapCount,
                      const double* delayLine) {
    if (state == nullptr || taps == nullptr) return VECTOR_NULL_POINTER;
    if (tapCount < 1) return VECTOR_BAD_SIZE;
    fir_filter_state* created = NewState(taps, tapCount, delayLine, false);
    if (created == nullptr) return VECTOR_NO_MEMORY;
    *state = created;
    return VECTOR_OK;
}

int fir_filter_create_pair(fir_filter_state** low, fir_filter_state** high, const double* lowTaps,
                           const double* highTaps, int tapCount, const double* delayLine) {
    if (low == nullptr || high == nullptr || lowTaps == nullptr || highTaps == nullptr) {
        return VECTOR_NULL_POINTER;
    }
    if (tapCount < 1) return VECTOR_BAD_SIZE;
    fir_filter_state* createdLow = NewState(lowTaps, tapCount, delayLine, true);
    fir_filter_state* createdHigh =
        createdLow != nullptr ? NewState(highTaps, tapCount, delayLine, false) : nullptr;
    if (createdHigh == nullptr) {
        fir_filter_free(createdLow);
        return VECTOR_NO_MEMORY;
    }
    *low = createdLow;
    *high = createdHigh;
    return VECTOR_OK;
}

void fir_filter_free(fir_filter_state* state) {
    if (state == nullptr) return;
    delete[] state->taps;
    delete[] state->line;
    delete[] state->lanes;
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
// multiply-add units busy.
constexpr int kDirectLanes = 32;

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

[[gnu::always_inline]] inline void LoadLane4(const double* p, Lane4& v) {
    std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void StoreLane4(double* p, const Lane4& v) {
    std::memcpy(p, &v, sizeof v);
}

// out[r][l] = in[l][r]: four rows of four lanes turned into four columns.
[[gnu::always_inline]] inline void Transpose4(const Lane4* in, Lane4* out) {
    const Lane4 low01 = __builtin_shuffle(in[0], in[1], Index4{0, 4, 2, 6});
    const Lane4 high01 = __builtin_shuffle(in[0], in[1], Index4{1, 5, 3, 7});
    const Lane4 low23 = __builtin_shuffle(in[2], in[3], Index4{0, 4, 2, 6});
    const Lane4 high23 = __builtin_shuffle(in[2], in[3], Index4{1, 5, 3, 7});
    out[0] = __builtin_shuffle(low01, low23, Index4{0, 1, 4, 5});
    out[1] = __builtin_shuffle(high01, high23, Index4{0, 1, 4, 5});
    out[2] = __builtin_shuffle(low01, low23, Index4{2, 3, 6, 7});
    out[3] = __builtin_shuffle(high01, high23, Index4{2, 3, 6, 7});
}

// Samples of a pass's new inputs copied behind the history in the state's line: a run of 8 that
// starts in the history then lies in one piece of memory.
constexpr int kJoin = 8;

// The working line of one pass of the decimated pair, L: the tapCount-1 inputs before the pass
// (oldest first), then the pass's new inputs. L[q] is head[q] below split and tail[q - split] from
// there on; head continues with kJoin samples of tail, so that a run of 8 starting below split can
// be read from head.
struct PassLine {
    const double* head;
    int split;
    const double* tail;
    int length;

    double At(int q) const { return q < split ? head[q] : tail[q - split]; }
    // L[q..q+7] as contiguous memory, for q + 8 <= length.
    const double* Run8(int q) const { return q < split ? head + q : tail + (q - split); }
};

// The line of the pass over src[done..done+count): wholly in src once src holds the history, else
// the history from the state's line followed by src. The line's history stays as it is until the
// call ends; the joined samples go into its chunk room, which only fir_filter_run uses otherwise.
PassLine MakePassLine(fir_filter_state* state, const double* src, int done, int count) {
    const int history = state->tapCount - 1;
    const int length = history + count;
    if (done >= history) {
        const double* start = src + (done - history);
        return PassLine{start, length, start, length};
    }
    if (count >= kJoin) {
        std::memcpy(state->line + history, src, sizeof(double) * kJoin);
    } else {
        std::memcpy(state->line + history, src, sizeof(double) * static_cast<std::size_t>(count));
    }
    return PassLine{state->line + done, history - done, src, length};
}

// Keeps the newest tapCount-1 inputs of the history followed by src[0..count) as the history.
void KeepNewestInputs(fir_filter_state* state, const double* src, int count) {
    const int history = state->tapCount - 1;
    if (count >= history) {
        std::memcpy(state->line, src + (count - history),
                    sizeof(double) * static_cast<std::size_t>(history));
        return;
    }
    std::memmove(state->line, state->line + count,
                 sizeof(double) * static_cast<std::size_t>(history - count));
    std::memcpy(state->line + (history - count), src,
                sizeof(double) * static_cast<std::size_t>(count));
}

// The decimated pair's outputs of a pass, y[i] = sum_j taps[j] L[history + 2i - j], split into the
// even taps' sum E and the odd taps' sum O. With g[j] = (-1)^j h[j] the low output is E + O and the
// high output E - O. Each sum runs over its taps in increasing order, starting from zero. A high
// output of odd index i is negated when the high band alternates.
//
// The vector lanes take the first outCount rounded down to a multiple of kLaneBlock outputs, in
// 4 lanes of `rows` outputs each: lane l holds outputs l*rows, l*rows + 1, ... Output i reads
// L[2i + position] for the tap positions history - j, so lane row c of phase p,
// lanes[2c + p][l] = L[2(c + l*rows) + p], gives every tap's operands as whole aligned rows:
// tap j of the outputs in row k is row k + (history - j) / 2 of phase (history - j) % 2.
constexpr int kLaneBlock = 16;

// Fills the lane rows 0..rowCount-1 of both phases (rowCount a multiple of 4); positions past the
// line give zeros, which no output reads.
VECTORKIT_HOT void BuildLanes(const PassLine& line, int rows, int rowCount,
                              Lane4* __restrict lanes) {
    for (int c = 0; c < rowCount; c += 4) {
        // L[2(c + l*rows) .. +7] holds rows c..c+3 of lane l, the two phases interleaved.
        Lane4 first[4], second[4];
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            const int q = 2 * (c + l * rows);
            double last[8];
            const double* run = last;
            if (q + 8 <= line.length) {
                run = line.Run8(q);
            } else {
                for (int r = 0; r < 8; ++r) last[r] = q + r < line.length ? line.At(q + r) : 0.0;
            }
            LoadLane4(run, first[l]);
            LoadLane4(run + 4, second[l]);
        }
        Transpose4(first, lanes + 2 * c);
        Transpose4(second, lanes + 2 * c + 4);
    }
}

// Lane rows row..row+kVectors-1: both sums in registers, one multiply-add per sum and tap
// pair, 2*kVectors independent sums to hide the multiply-add latency. The runs move one row back per
// tap pair, so the first row's operand of one pair is the second row's of the next: it is loaded
// once and carried. The rows' low and high outputs replace the rows' two phases, which no later
// row reads.
template <int kVectors>
[[gnu::always_inline]] inline void MirroredLaneBlock(const fir_filter_state* state, Lane4* lanes,
                                                     int row) {
    const int tapCount = state->tapCount;
    const int history = tapCount - 1;
    const double* taps = state->taps;
    // Tap j reads rows row + (history - j) / 2 of phase (history - j) % 2, rows two apart in lanes.
    const Lane4* evenRun = lanes + 2 * (row + history / 2) + history % 2;
    Lane4 evenSum[kVectors];
    Lane4 oddSum[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
        evenSum[v] = Lane4{};
        oddSum[v] = Lane4{};
    }
    int j = 0;
    if (tapCount >= 2) {
        const Lane4* oddRun = lanes + 2 * (row + (history - 1) / 2) + (history - 1) % 2;
        // The second row's operands of the first tap pair.
        Lane4 evenCarry = evenRun[2];
        Lane4 oddCarry = oddRun[2];
        for (;; evenRun -= 2, oddRun -= 2) {
            // Hides how the runs move, so that the compiler keeps no further operands of one pair
            // for the next than the carried ones: there are not registers enough for them.
            asm("" : "+r"(evenRun), "+r"(oddRun));
            const Lane4 evenTap = {taps[j], taps[j], taps[j], taps[j]};
            const Lane4 oddTap = {taps[j + 1], taps[j + 1], taps[j + 1], taps[j + 1]};
            evenSum[1] += evenTap * evenCarry;
            oddSum[1] += oddTap * oddCarry;
            evenCarry = evenRun[0];
            oddCarry = oddRun[0];
            evenSum[0] += evenTap * evenCarry;
            oddSum[0] += oddTap * oddCarry;
#pragma GCC unroll 8
            for (int v = 2; v < kVectors; ++v) {
                evenSum[v] += evenTap * evenRun[2 * v];
                oddSum[v] += oddTap * oddRun[2 * v];
            }
            j += 2;
            if (j + 1 >= tapCount) break;
        }
    }
    if (j < tapCount) {
        // The last even tap, one row behind the one before it (hidden likewise: the loop's last
        // operands are not kept for it).
        const Lane4* lastRun = j > 0 ? evenRun - 2 : evenRun;
        asm("" : "+r"(lastRun));
        const Lane4 evenTap = {taps[j], taps[j], taps[j], taps[j]};
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) evenSum[v] += evenTap * lastRun[2 * v];
    }
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
        lanes[2 * (row + v)] = evenSum[v] + oddSum[v];
        lanes[2 * (row + v) + 1] = evenSum[v] - oddSum[v];
    }
}

// Outputs 0 .. 4*rows-1 from the lane rows, rows a multiple of 4: 6 rows at a time (12 sums, 2 tap
// registers and 2 carried operands fill the 16 vector registers), then blocks of 5 rows for the
// rest; a pass of 4 or 8 rows takes blocks of 4. The output rows are then turned back into
// outputs in order, four rows at a time; rows is even, so the outputs of a row share its parity.
VECTORKIT_HOT void MirroredLaneBlocks(const fir_filter_state* state, Lane4* lanes, int rows,
                                      bool alternate, double* __restrict lowDst,
                                      double* __restrict highDst) {
    const int fives = (6 - rows % 6) % 6;
    int row = 0;
    if (5 * fives > rows) {
        for (; row < rows; row += 4) MirroredLaneBlock<4>(state, lanes, row);
    } else {
        for (; row + 5 * fives < rows; row += 6) MirroredLaneBlock<6>(state, lanes, row);
        for (; row < rows; row += 5) MirroredLaneBlock<5>(state, lanes, row);
    }
    const long long sign = static_cast<long long>(1ULL << 63);
    const Index4 oddSigns = alternate ? Index4{0, sign, 0, sign} : Index4{};
    for (row = 0; row < rows; row += 4) {
        const Lane4 low[4] = {lanes[2 * row], lanes[2 * row + 2], lanes[2 * row + 4],
                              lanes[2 * row + 6]};
        const Lane4 high[4] = {lanes[2 * row + 1], lanes[2 * row + 3], lanes[2 * row + 5],
                               lanes[2 * row + 7]};
        Lane4 lowOut[4], highOut[4];
        Transpose4(low, lowOut);
        Transpose4(high, highOut);
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            StoreLane4(lowDst + row + l * rows, lowOut[l]);
            StoreLane4(highDst + row + l * rows, (Lane4)((Index4)highOut[l] ^ oddSigns));
        }
    }
}

// Outputs from..outCount-1 one at a time, with the sums of the lanes in the same order.
void MirroredTail(const fir_filter_state* state, const PassLine& line, int from, int outCount,
                  bool alternate, double* lowDst, double* highDst) {
    const int tapCount = state->tapCount;
    const double* taps = state->taps;
    for (int i = from; i < outCount; ++i) {
        double evenSum = 0.0;
        double oddSum = 0.0;
        for (int j = 0; j < tapCount; ++j) {
            const double product = taps[j] * line.At(tapCount - 1 - j + 2 * i);
            if ((j & 1) != 0) {
                oddSum += product;
            } else {
                evenSum += product;
            }
        }
        lowDst[i] = evenSum + oddSum;
        const double highOut = evenSum - oddSum;
        highDst[i] = alternate && (i & 1) != 0 ? -highOut : highOut;
    }
}

// Even outputs of one filter over the line of a pass: dst[i] = sum_j taps[j] L[history + 2i - j],
// negated for odd i when alternate.
void FilterPassEven(const PassLine& line, const double* taps, int tapCount, bool alternate,
                    double* dst, int outCount) {
    for (int i = 0; i < outCount; ++i) {
        double sum = 0.0;
        for (int j = 0; j < tapCount; ++j) sum += taps[j] * line.At(tapCount - 1 + 2 * i - j);
        dst[i] = alternate && (i & 1) != 0 ? -sum : sum;
    }
}

// Whether high->taps[j] == (-1)^j low->taps[j] for every j, four taps at a time.
VECTORKIT_HOT bool HasMirroredTaps(const fir_filter_state* low, const fir_filter_state* high) {
    const int tapCount = low->tapCount;
    const Lane4 signs = {1.0, -1.0, 1.0, -1.0};
    Index4 equal = {-1, -1, -1, -1};
    int j = 0;
    for (; j + 4 <= tapCount; j += 4) {
        Lane4 h, g;
        LoadLane4(low->taps + j, h);
        LoadLane4(high->taps + j, g);
        equal &= g == h * signs;
    }
    bool mirrored = (equal[0] & equal[1] & equal[2] & equal[3]) != 0;
    for (; j < tapCount; ++j) {
        const double expected = (j & 1) != 0 ? -low->taps[j] : low->taps[j];
        mirrored = mirrored && high->taps[j] == expected;
    }
    return mirrored;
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
                                  fir_filter_state* low, fir_filter_state* high,
                                  int alternateHigh) {
    if (src == nullptr || lowDst == nullptr || highDst == nullptr || low == nullptr ||
        high == nullptr) {
        return VECTOR_NULL_POINTER;
    }
    if (count < 0 || low->tapCount != high->tapCount) return VECTOR_BAD_SIZE;
    if (low->tapCount > kStackLaneTaps && low->lanes == nullptr) return VECTOR_BAD_SIZE;
    const bool mirrored = HasMirroredTaps(low, high);
    const bool alternate = alternateHigh != 0;
    const int history = low->tapCount - 1;
    Lane4 stackLanes[2 * LaneRows(kStackLaneTaps)];
    Lane4* lanes = low->tapCount <= kStackLaneTaps ? stackLanes : low->lanes;
    for (int done = 0; done < count; done += kChunk) {
        const int length = count - done < kChunk ? count - done : kChunk;
        const int outCount = (length + 1) / 2;
        double* lowOut = lowDst + done / 2;
        double* highOut = highDst + done / 2;
        const PassLine line = MakePassLine(low, src, done, length);
        if (mirrored) {
            const int laned = outCount - outCount % kLaneBlock;
            if (laned > 0) {
                const int rows = laned / 4;
                BuildLanes(line, rows, (rows + history / 2 + 3) / 4 * 4, lanes);
                MirroredLaneBlocks(low, lanes, rows, alternate, lowOut, highOut);
            }
            MirroredTail(low, line, laned, outCount, alternate, lowOut, highOut);
        } else {
            FilterPassEven(line, low->taps, low->tapCount, false, lowOut, outCount);
            FilterPassEven(line, high->taps, high->tapCount, alternate, highOut, outCount);
        }
    }
    KeepNewestInputs(low, src, count);
    // Both filters saw the same input: the high state takes the low state's history.
    std::memcpy(high->line, low->line, sizeof(double) * static_cast<std::size_t>(history));
    return VECTOR_OK;
}
