/*
 * Compares a stateful FIR filter with a direct convolution sum while the signal is fed in pieces
 * of varied length. A state carries its delay line from call to call, so cutting up the input must
 * not change the plain outputs. Two filters can also run as a pair that keeps every second output
 * of a call, and both must then be ready to continue with a plain run. The last test checks that
 * refused calls leave the output buffers and the delay line untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/vectorkit/fir_filter.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

std::vector<double> RandomVector(std::size_t length, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(length);
    for (double& value : values) value = uniform(generator);
    return values;
}

// y[k] = sum_j taps[j] x[k-j], with x[m] = history[m + H] for -H <= m < 0 and 0 before that.
std::vector<double> DirectConvolution(const std::vector<double>& taps, const std::vector<double>& x,
                                      const std::vector<double>& history) {
    // H is the number of earlier samples an output needs. Signed arithmetic lets k - j go below
    // zero: with 3 taps, k = 0 and j = 1 give m = -1, which reads history[1], the newer of the two
    // stored samples.
    const long H = static_cast<long>(taps.size()) - 1;
    std::vector<double> y(x.size(), 0.0);
    for (long k = 0; k < static_cast<long>(x.size()); ++k) {
        for (long j = 0; j <= H; ++j) {
            const long m = k - j;
            // The sample stays 0 when there is no history, which matches a filter created with a
            // null history pointer.
            double sample = 0.0;
            if (m >= 0) {
                sample = x[static_cast<std::size_t>(m)];
            } else if (!history.empty() && m >= -H) {
                sample = history[static_cast<std::size_t>(m + H)];
            }
            y[static_cast<std::size_t>(k)] += taps[static_cast<std::size_t>(j)] * sample;
        }
    }
    return y;
}

// The ASSERT macros stop at the first mismatch but return only from this helper, so the calling
// test goes on. The tolerance is about 1e-12 near zero and grows with the expected value.
void ExpectClose(const std::vector<double>& actual, const std::vector<double>& expected,
                 const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], 1e-12 * (1.0 + std::fabs(expected[i])))
            << what << " at " << i;
    }
}

// Runs x through the filter in pieces of the given lengths (cycled) and returns all outputs.
std::vector<double> RunInPieces(fir_filter_state* state, const std::vector<double>& x,
                                const std::vector<int>& pieces) {
    // One extra slot holds a marker that must survive, because the filter may write only x.size()
    // outputs.
    std::vector<double> y(x.size() + 1, -99.0);
    std::size_t done = 0;
    // pieces must contain at least one positive length. A zero entry leaves done as it is but
    // still moves p on, so the loop reaches the next piece.
    for (std::size_t p = 0; done < x.size(); ++p) {
        // Cuts the last piece to what is left: 5000 samples in pieces of 2048 run as 2048, 2048
        // and 904.
        const int length =
            std::min<int>(pieces[p % pieces.size()], static_cast<int>(x.size() - done));
        // EXPECT rather than ASSERT, because the fatal macros need a function that returns void.
        EXPECT_EQ(fir_filter_run(x.data() + done, y.data() + done, length, state), VECTOR_OK);
        done += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(y.back(), -99.0) << "wrote past the requested outputs";
    y.pop_back();
    return y;
}

TEST(FirFilter, EqualsDirectConvolutionAcrossCalls) {
    struct Case {
        int tapCount;
        std::vector<int> pieces;
        bool withHistory;
    };
    // The lengths include pieces shorter than the delay line, an empty piece and pieces on both
    // sides of 1024. A single tap needs no earlier samples at all.
    const Case cases[] = {
        {64, {2048}, false},        {64, {1, 5, 63, 64, 0, 200}, false},
        {64, {1500, 3000}, true},   {64, {7, 1024, 1025, 31}, true},
        {1, {3, 10}, false},        {5, {2, 2, 9}, true},
        {33, {16, 17, 100}, false},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const std::vector<double> taps = RandomVector(static_cast<std::size_t>(c.tapCount), seed++);
        const std::vector<double> x = RandomVector(5000, seed++);
        // The history is one shorter than the taps, since taps[0] belongs to the current input.
        const std::vector<double> history =
            c.withHistory ? RandomVector(static_cast<std::size_t>(c.tapCount - 1), seed++)
                          : std::vector<double>{};
        fir_filter_state* state = nullptr;
        ASSERT_EQ(fir_filter_create(&state, taps.data(), c.tapCount,
                                    c.withHistory ? history.data() : nullptr),
                  VECTOR_OK);
        ExpectClose(RunInPieces(state, x, c.pieces), DirectConvolution(taps, x, history),
                    "run in pieces");
        fir_filter_free(state);
    }
}

TEST(FirFilter, DecimatedPairKeepsEvenOutputsOfBothFilters) {
    // Mirrored taps take the shared even/odd path, unrelated taps the general one.
    const std::vector<double> low = RandomVector(64, 11);
    std::vector<double> mirrored(low.size());
    // Only the odd taps change sign. If the even taps contribute a sum E and the odd taps a sum O,
    // low is E + O and high is E - O, so both filters can share the two sums.
    for (std::size_t j = 0; j < low.size(); ++j) mirrored[j] = (j % 2 == 0) ? low[j] : -low[j];
    const std::vector<double> unrelated = RandomVector(64, 12);
    const std::vector<double> x = RandomVector(4096 + 64, 13);
    // Even lengths make each call start at an even position of x, so the kept outputs are
    // positions 0, 2, 4 and so on of the whole signal. The last piece is cut from 900 to 892.
    const std::vector<int> evenPieces = {2048, 64, 2, 1026, 128, 900};

    const std::vector<double>* highTaps[] = {&mirrored, &unrelated};
    for (const std::vector<double>* high : highTaps) {
        fir_filter_state* lowState = nullptr;
        fir_filter_state* highState = nullptr;
        ASSERT_EQ(
            fir_filter_create_pair(&lowState, &highState, low.data(), high->data(), 64, nullptr),
            VECTOR_OK);
        const std::vector<double> lowFull = DirectConvolution(low, x, {});
        const std::vector<double> highFull = DirectConvolution(*high, x, {});
        std::vector<double> lowKept, highKept, lowExpected, highExpected;
        std::size_t done = 0;
        for (std::size_t p = 0; done < x.size(); ++p) {
            const int length =
                std::min<int>(evenPieces[p % evenPieces.size()], static_cast<int>(x.size() - done));
            std::vector<double> lowOut(static_cast<std::size_t>(length) + 1, -99.0);
            std::vector<double> highOut(static_cast<std::size_t>(length) + 1, -99.0);
            ASSERT_EQ(fir_filter_run_decimated_pair(x.data() + done, lowOut.data(), highOut.data(),
                                                    length, lowState, highState, 0),
                      VECTOR_OK);
            // The kept count rounds up: 2 inputs keep 1 output, 3 would keep 2. The slot right
            // after the kept outputs must still hold the marker.
            const std::size_t kept = static_cast<std::size_t>(length + 1) / 2;
            EXPECT_EQ(lowOut[kept], -99.0);
            EXPECT_EQ(highOut[kept], -99.0);
            lowKept.insert(lowKept.end(), lowOut.begin(), lowOut.begin() + static_cast<long>(kept));
            highKept.insert(highKept.end(), highOut.begin(),
                            highOut.begin() + static_cast<long>(kept));
            done += static_cast<std::size_t>(length);
        }
        for (std::size_t k = 0; k < x.size(); k += 2) {
            lowExpected.push_back(lowFull[k]);
            highExpected.push_back(highFull[k]);
        }
        ExpectClose(lowKept, lowExpected, "low band");
        ExpectClose(highKept, highExpected, "high band");

        // The high state advanced like the low one: a plain run continues the same signal.
        const std::vector<double> more = RandomVector(100, 14);
        // The expected tail comes from convolving x and the new samples as one signal and taking
        // the last 100 outputs. Its first values depend on the last 63 samples of x still being in
        // the delay line.
        std::vector<double> joined = x;
        joined.insert(joined.end(), more.begin(), more.end());
        std::vector<double> tail(more.size());
        ASSERT_EQ(fir_filter_run(more.data(), tail.data(), 100, highState), VECTOR_OK);
        const std::vector<double> joinedFull = DirectConvolution(*high, joined, {});
        ExpectClose(tail, std::vector<double>(joinedFull.end() - 100, joinedFull.end()),
                    "high state after the pair");
        fir_filter_free(lowState);
        fir_filter_free(highState);
    }
}

TEST(FirFilter, DecimatedPairFollowsDirectConvolutionOverUnevenCalls) {
    // Odd counts keep the even outputs of each call (positions counted from the call's first
    // input); counts above one internal chunk, counts shorter than the delay line, the
    // alternating high band and a filter too long for the lanes on the stack all go through the
    // same comparison.
    struct Case {
        int tapCount;
        bool mirrored;
        // Flips the sign of every second kept output of the high band, counted afresh in each
        // call.
        bool alternate;
        std::vector<int> pieces;
    };
    const Case cases[] = {
        {64, true, false, {1, 3, 17, 33, 2049, 5, 1025, 62}},
        {64, true, true, {31, 63, 65, 127, 1023, 1, 2048, 96}},
        {64, false, true, {7, 1025, 2, 40}},
        {5, true, true, {3, 33, 100, 2047, 1}},
        {33, true, false, {64, 65, 1, 1500}},
        {129, true, true, {130, 2049, 3, 700}},
    };
    unsigned seed = 21;
    for (const Case& c : cases) {
        const std::vector<double> low = RandomVector(static_cast<std::size_t>(c.tapCount), seed++);
        std::vector<double> high = RandomVector(static_cast<std::size_t>(c.tapCount), seed++);
        if (c.mirrored) {
            // Replaces the random high taps, whose seed has been used up either way, so the data
            // that follows does not depend on this choice.
            for (std::size_t j = 0; j < low.size(); ++j) high[j] = (j % 2 == 0) ? low[j] : -low[j];
        }
        const std::vector<double> history =
            RandomVector(static_cast<std::size_t>(c.tapCount - 1), seed++);
        fir_filter_state* lowState = nullptr;
        fir_filter_state* highState = nullptr;
        ASSERT_EQ(fir_filter_create_pair(&lowState, &highState, low.data(), high.data(), c.tapCount,
                                         history.data()),
                  VECTOR_OK);
        std::size_t total = 0;
        for (int piece : c.pieces) total += static_cast<std::size_t>(piece);
        // The 100 samples beyond the pieces are reserved for the plain runs at the end.
        const std::vector<double> x = RandomVector(total + 100, seed++);
        const std::vector<double> lowFull = DirectConvolution(low, x, history);
        const std::vector<double> highFull = DirectConvolution(high, x, history);
        std::vector<double> lowKept, highKept, lowExpected, highExpected;
        std::size_t done = 0;
        for (int length : c.pieces) {
            const std::size_t kept = static_cast<std::size_t>(length + 1) / 2;
            // The buffers have room for the kept outputs and one marker, not for one slot per
            // input.
            std::vector<double> lowOut(kept + 1, -99.0);
            std::vector<double> highOut(kept + 1, -99.0);
            ASSERT_EQ(fir_filter_run_decimated_pair(x.data() + done, lowOut.data(), highOut.data(),
                                                    length, lowState, highState, c.alternate),
                      VECTOR_OK);
            EXPECT_EQ(lowOut[kept], -99.0) << "wrote past the kept outputs";
            EXPECT_EQ(highOut[kept], -99.0) << "wrote past the kept outputs";
            for (std::size_t i = 0; i < kept; ++i) {
                lowKept.push_back(lowOut[i]);
                highKept.push_back(highOut[i]);
                // Positions count from the start of the call. After a first piece of 1, a second
                // piece of 3 keeps positions 1 and 3 of the whole signal, so taking the even
                // positions of lowFull would give the wrong values.
                lowExpected.push_back(lowFull[done + 2 * i]);
                // i restarts at 0 with each call, so the first kept high output of a call never
                // changes sign.
                const double sign = c.alternate && i % 2 == 1 ? -1.0 : 1.0;
                highExpected.push_back(sign * highFull[done + 2 * i]);
            }
            done += static_cast<std::size_t>(length);
        }
        ExpectClose(lowKept, lowExpected, "low band");
        ExpectClose(highKept, highExpected, "high band");
        // Both delay lines hold the newest inputs: plain runs continue the same signal.
        std::vector<double> lowTail(100), highTail(100);
        ASSERT_EQ(fir_filter_run(x.data() + done, lowTail.data(), 100, lowState), VECTOR_OK);
        ASSERT_EQ(fir_filter_run(x.data() + done, highTail.data(), 100, highState), VECTOR_OK);
        ExpectClose(lowTail, std::vector<double>(lowFull.end() - 100, lowFull.end()), "low after");
        ExpectClose(highTail, std::vector<double>(highFull.end() - 100, highFull.end()),
                    "high after");
        fir_filter_free(lowState);
        fir_filter_free(highState);
    }
}

TEST(FirFilter, RefusesBadArgumentsAndWritesNothing) {
    const double taps[4] = {1, 2, 3, 4};
    fir_filter_state* state = nullptr;
    EXPECT_EQ(fir_filter_create(nullptr, taps, 4, nullptr), VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_create(&state, nullptr, 4, nullptr), VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_create(&state, taps, 0, nullptr), VECTOR_BAD_SIZE);
    EXPECT_EQ(state, nullptr);
    ASSERT_EQ(fir_filter_create(&state, taps, 4, nullptr), VECTOR_OK);
    fir_filter_state* other = nullptr;
    // One tap fewer than state, so the two cannot run as a pair; the mismatch is reported as a bad
    // size below.
    ASSERT_EQ(fir_filter_create(&other, taps, 3, nullptr), VECTOR_OK);
    double src[2] = {1, 1};
    double dst[2] = {7, 7};
    double dst2[2] = {7, 7};
    EXPECT_EQ(fir_filter_run(src, dst, -1, state), VECTOR_BAD_SIZE);
    EXPECT_EQ(fir_filter_run(nullptr, dst, 2, state), VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_run(src, dst, 2, nullptr), VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_run_decimated_pair(src, dst, dst2, 2, state, other, 0), VECTOR_BAD_SIZE);
    // state and other already hold live filters. These refused calls must not replace them,
    // because state is run again and both are freed at the end.
    EXPECT_EQ(fir_filter_create_pair(&state, nullptr, taps, taps, 4, nullptr), VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_create_pair(&state, &other, taps, nullptr, 4, nullptr),
              VECTOR_NULL_POINTER);
    EXPECT_EQ(fir_filter_create_pair(&state, &other, taps, taps, 0, nullptr), VECTOR_BAD_SIZE);
    // Above 64 taps only a pair's low state holds the working lanes: plain states and the pair's
    // high state cannot lead a pair.
    const std::vector<double> longTaps = RandomVector(65, 3);
    fir_filter_state* plainLow = nullptr;
    fir_filter_state* plainHigh = nullptr;
    fir_filter_state* pairLow = nullptr;
    fir_filter_state* pairHigh = nullptr;
    ASSERT_EQ(fir_filter_create(&plainLow, longTaps.data(), 65, nullptr), VECTOR_OK);
    ASSERT_EQ(fir_filter_create(&plainHigh, longTaps.data(), 65, nullptr), VECTOR_OK);
    ASSERT_EQ(
        fir_filter_create_pair(&pairLow, &pairHigh, longTaps.data(), longTaps.data(), 65, nullptr),
        VECTOR_OK);
    EXPECT_EQ(fir_filter_run_decimated_pair(src, dst, dst2, 2, plainLow, plainHigh, 0),
              VECTOR_BAD_SIZE);
    EXPECT_EQ(fir_filter_run_decimated_pair(src, dst, dst2, 2, pairHigh, pairLow, 0),
              VECTOR_BAD_SIZE);
    // Has to be checked before the accepted call below, which writes into the same buffers.
    EXPECT_EQ(dst[0], 7.0);
    EXPECT_EQ(dst2[0], 7.0);
    // Only the leading state needs the lanes, so a plain state may take the second place.
    EXPECT_EQ(fir_filter_run_decimated_pair(src, dst, dst2, 2, pairLow, plainHigh, 0), VECTOR_OK);
    for (fir_filter_state* made : {plainLow, plainHigh, pairLow, pairHigh}) fir_filter_free(made);
    // The refused calls left the delay line alone: an impulse gives the taps.
    const double impulse[4] = {1, 0, 0, 0};
    double response[4];
    ASSERT_EQ(fir_filter_run(impulse, response, 4, state), VECTOR_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(response[i], taps[i]);
    fir_filter_free(state);
    fir_filter_free(other);
    fir_filter_free(nullptr);
}

}  // namespace
