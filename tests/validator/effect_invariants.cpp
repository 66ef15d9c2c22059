/*
 * Compares the effect's fields with each other and turns each contradiction into a line of text,
 * without changing the effect. CheckEffectInvariants first tests the scalar settings, then builds
 * a table of work buffers from the current dimensions and compares it, row by row, with the
 * pointers and heap blocks the effect holds. Which rows must exist follows from the current
 * estimator, and a group marked in absentBufferGroups is expected to be null instead.
 * CheckDisplayedSpectrumFinite stands apart: it looks at the chart's data under the chart's own
 * lock.
 */
#include "tests/validator/effect_invariants.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <mutex>

#include "graph/graph_window.h"
#include "host/plugin.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's record of the size requested for a heap block.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace {

// One bit per estimator, so that a table row can name several: ESPRIT | PRONY is 6 and matches
// either of them.
enum EstimatorSet : unsigned { MUSIC = 1, ESPRIT = 2, PRONY = 4, ALL = 7 };

// Estimators 0, 1 and 2 give the bits 1, 2 and 4. Any other number gives the empty set, which also
// keeps the shift in range; every buffer in the table is then expected to be null.
unsigned SetOf(int estimator) { return estimator >= 0 && estimator <= 2 ? 1u << estimator : 0u; }

// Sizes that come out negative (n = 0 gives 2n - 1 < 0) are allocated as 0 elements.
long NonNegative(long count) { return count < 0 ? 0 : count; }

// One row of the table: a buffer as the effect holds it now, and the size and owners it should
// have.
struct BufferRule {
    const char* name;
    const void* pointer;
    std::size_t elementSize;
    // In elements, not bytes. It may be negative for tiny dimensions and is clamped when the bytes
    // are worked out.
    long count;
    // Bits of the estimators that need the buffer; under any other estimator the pointer must be
    // null.
    unsigned estimators;
    unsigned group;  // the WorkBufferGroup it is allocated with
};

// Whether the heap block at pointer holds exactly count elements. Under AddressSanitizer the
// allocator knows the requested size; otherwise glibc's usable size bounds it from above.
bool HoldsExactly(const void* pointer, std::size_t bytes, std::string* seen) {
#if defined(__SANITIZE_ADDRESS__)
    // The requested size is known here, so a buffer that is one element too long or too short is
    // caught.
    std::size_t allocated = __sanitizer_get_allocated_size(pointer);
    *seen = std::to_string(allocated);
    // An empty array is still a distinct block: the runtime gives it one byte.
    return allocated == bytes || (bytes == 0 && allocated <= 1);
#else
    // The allocator rounds requests up, so the usable size may exceed the request. For 2048 bytes,
    // usable sizes from 2048 to 6207 are accepted: a short buffer can hide in the rounding, and a
    // long one shows once it exceeds the margin.
    std::size_t usable = malloc_usable_size(const_cast<void*>(pointer));
    *seen = "usable " + std::to_string(usable);
    return usable >= bytes && usable < bytes + 4096 + 64;
#endif
}

// Built anew at each check from the current M, K, n and N, so a buffer left at its old size after
// a change of one of them no longer matches its row. A new work buffer needs a row here to be
// checked.
std::vector<BufferRule> WorkBufferRules(const PlugIn& e) {
    // Widened to long before the products are formed, which also gives std::max operands of one
    // type.
    const long M = e.matrixOrder, K = e.sinusoidCount, n = e.subbandLength, N = e.pointCount;
    const std::size_t d = sizeof(double), c = sizeof(complex_double), i = sizeof(int);
    // With M = 8 and K = 3, noiseSubspace is 8 * 5 = 40 doubles. Rows with a maximum take the
    // largest of several needs: for K = 4 and n = 32, trackerWorkB is max(8, 1024, 248, 20, 32) =
    // 1024, while for K = 1 and n = 1 the floor of 8 decides.
    return {
        {"covariance", e.covariance, d, M * M, MUSIC, BUFFERS_MUSIC_EIGEN},
        {"eigenvalues", e.eigenvalues, d, M, MUSIC, BUFFERS_MUSIC_EIGEN},
        {"eigenWork", e.eigenWork, d, 26 * M, MUSIC, BUFFERS_MUSIC_EIGEN},
        {"eigenIntWork", e.eigenIntWork, i, 10 * M, MUSIC, BUFFERS_MUSIC_EIGEN},
        {"noiseSubspace", e.noiseSubspace, d, M * (M - K), MUSIC, BUFFERS_NOISE_SUBSPACE},
        {"eigenSupport", e.eigenSupport, i, 2 * (M - K), MUSIC, BUFFERS_NOISE_SUBSPACE},
        {"noiseSubspaceComplex", e.noiseSubspaceComplex, c, M * (M - K), MUSIC,
         BUFFERS_NOISE_SUBSPACE},
        {"steeringMatrix", e.steeringMatrix, c, N * M, MUSIC, BUFFERS_STEERING_MATRIX},
        {"projection", e.projection, c, (M - K) * N, MUSIC, BUFFERS_PROJECTION},
        {"spectrum", e.spectrum, d, 2 * N, ALL, BUFFERS_SPECTRUM},
        {"averageSpectrum", e.averageSpectrum, d, 2 * N, ALL, BUFFERS_SPECTRUM},
        {"frequencyAxis", e.frequencyAxis, d, N, ALL, BUFFERS_SPECTRUM},
        {"gridPoints", e.gridPoints, c, N, MUSIC, BUFFERS_SPECTRUM},
        {"steeringArgument", e.steeringArgument, c, N, MUSIC, BUFFERS_SPECTRUM},
        {"steeringScratch", e.steeringScratch, d, N, MUSIC, BUFFERS_SPECTRUM},
        {"steeringSine", e.steeringSine, d, N, MUSIC, BUFFERS_SPECTRUM},
        {"steeringCosine", e.steeringCosine, d, N, MUSIC, BUFFERS_SPECTRUM},
        {"LineParams", e.LineParams, d, 3 * K, ESPRIT | PRONY, BUFFERS_TRACKER_MATRICES},
        {"EspritMatrix", e.EspritMatrix, d, K * K, ESPRIT | PRONY, BUFFERS_TRACKER_MATRICES},
        {"lineWorkA", e.lineWorkA, d, 2 * K, ESPRIT | PRONY, BUFFERS_TRACKER_MATRICES},
        {"lineWorkB", e.lineWorkB, d, K, ESPRIT | PRONY, BUFFERS_TRACKER_MATRICES},
        {"lineWorkComplex", e.lineWorkComplex, c, 2 * K, ESPRIT | PRONY, BUFFERS_TRACKER_MATRICES},
        {"omega", e.omega, d, K * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"fitSolution", e.fitSolution, c, K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"fitRealWork", e.fitRealWork, d, K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"projectedPair", e.projectedPair, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"windowPair", e.windowPair, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"inverseCorrelation", e.inverseCorrelation, d, K * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"gainInput", e.gainInput, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"omegaNu", e.omegaNu, d, K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"lastBasisRow", e.lastBasisRow, d, K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"rankFiveLeft", e.rankFiveLeft, d, 5 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"rankFiveRight", e.rankFiveRight, d, 5 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"epsilonPair", e.epsilonPair, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"deltaPair", e.deltaPair, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"gainOutput", e.gainOutput, d, 2 * K, ESPRIT, BUFFERS_TRACKER_MATRICES},
        {"pronyWork", e.pronyWork, d, 32 * K, PRONY, BUFFERS_TRACKER_MATRICES},
        {"pronyAmplitudes", e.pronyAmplitudes, c, K, PRONY, BUFFERS_TRACKER_MATRICES},
        {"pronyRoots", e.pronyRoots, c, K, PRONY, BUFFERS_TRACKER_MATRICES},
        {"complexBlock", e.complexBlock, c, n, ESPRIT | PRONY, BUFFERS_STAGE},
        {"sampleWindow", e.sampleWindow, d, 2 * n - 1, ESPRIT, BUFFERS_STAGE},
        {"dataPair", e.dataPair, d, 2 * n, ESPRIT, BUFFERS_STAGE},
        {"dataWindow", e.dataWindow, d, n * n, ESPRIT, BUFFERS_STAGE},
        {"np1Weights", e.np1Weights, d, n, ESPRIT, BUFFERS_STAGE},
        {"pronyFitWork", e.pronyFitWork, c, 2 * n, PRONY, BUFFERS_STAGE},
        {"compressedWindow", e.compressedWindow, d, std::max(K * n, n - K), ESPRIT | PRONY,
         BUFFERS_TRACKER_WORKSPACE},
        {"compressedWindowNext", e.compressedWindowNext, d, (n - K) * K, PRONY,
         BUFFERS_TRACKER_WORKSPACE},
        {"basis", e.basis, d, n * K, ESPRIT, BUFFERS_TRACKER_WORKSPACE},
        {"trackerWorkA", e.trackerWorkA, d, std::max(n * n, 5 * K), ESPRIT,
         BUFFERS_TRACKER_WORKSPACE},
        {"trackerWorkB", e.trackerWorkB, d,
         std::max({8L, n * n, 2 * K * (n - 1), 5 * K, 2 * K * K}), ESPRIT,
         BUFFERS_TRACKER_WORKSPACE},
        {"trackerWorkC", e.trackerWorkC, d, std::max(3 * K, 8L), ESPRIT, BUFFERS_TRACKER_WORKSPACE},
        {"vandermonde", e.vandermonde, c, n * (K + 1), PRONY, BUFFERS_TRACKER_WORKSPACE},
    };
}

// Largest K the estimator allows: M = 8 gives 7 for MUSIC, and n = 32 gives 31 for ESPRIT and 16
// otherwise. The MUSIC limit keeps M - K at 1 or more. For n = 0 or 1 the result can be 0 or
// negative, so the caller raises it to 1.
int KLimit(const PlugIn& e) {
    switch (e.estimator) {
    case ESTIMATOR_MUSIC: return e.matrixOrder - 1;
    case ESTIMATOR_ESPRIT: return e.subbandLength - 1;
    default: return e.subbandLength / 2;
    }
}

}  // namespace

// Goes on after a broken rule, so one call can report several; an empty result means that the
// rules hold. The fields are read without a lock, so no other thread may be reconfiguring the
// effect meanwhile.
std::vector<std::string> CheckEffectInvariants(const PlugIn& e) {
    std::vector<std::string> broken;
    // The text is built before the call even when the rule holds, so its expressions must be valid
    // in both cases.
    auto expect = [&broken](bool holds, const std::string& what) {
        if (!holds) broken.push_back(what);
    };
    auto show = [](double v) { return std::to_string(v); };

    // A NaN bound makes a comparison false and is reported too. At rate 48000 the upper end may
    // reach 24000; at rate 0 both ends must be 0.
    expect(0.0 <= e.xInf && e.xInf <= e.xSup && e.xSup <= e.sampleRate * 0.5,
           "x range [" + show(e.xInf) + ", " + show(e.xSup) + "] outside [0, rate/2] at rate " +
               std::to_string(e.sampleRate));
    expect(-3e9 <= e.yInf && e.yInf <= e.ySup && e.ySup <= 3e9,
           "y range [" + show(e.yInf) + ", " + show(e.ySup) + "] outside [-3e9, 3e9]");
    // The range test on S comes first, so the shift is evaluated just for 0 to 8, which gives
    // factors from 1 to 256.
    expect(e.stageCount >= 0 && e.stageCount <= 8 && e.decimationFactor == (1 << e.stageCount),
           "D " + std::to_string(e.decimationFactor) + " is not 2^S, S " +
               std::to_string(e.stageCount));
    expect(e.decimationFactor >= 1 && e.subband >= 0 && e.subband < e.decimationFactor,
           "subband " + std::to_string(e.subband) + " outside [0, D)");
    // A factor below 1 has been reported above; the guard keeps it from reaching the divisions.
    if (e.decimationFactor >= 1) {
        // Integer division: a block of 1000 with D = 16 gives n = 62, and the remainder of 8
        // requires badLength to be 1.
        expect(e.subbandLength == e.blockLength / e.decimationFactor,
               "n " + std::to_string(e.subbandLength) + " is not blockLength / D");
        expect(e.badLength == (e.blockLength % e.decimationFactor != 0 ? 1 : 0),
               "badLength disagrees with blockLength " + std::to_string(e.blockLength));
    }
    expect(e.matrixOrder >= 2, "M " + std::to_string(e.matrixOrder) + " below 2");
    expect(e.pointCount >= 0, "N " + std::to_string(e.pointCount) + " negative");
    expect(e.estimator >= 0 && e.estimator <= 2, "estimator " + std::to_string(e.estimator));
    expect(e.tracker == 0 || e.tracker == 1, "tracker " + std::to_string(e.tracker));
    expect(e.smoothing >= 0.0 && e.smoothing <= 1.0, "smoothing " + show(e.smoothing));
    // K = 1 stays valid when the limit falls below 1, as for ESPRIT with n = 1. The message prints
    // the limit before it is raised.
    expect(e.sinusoidCount >= 1 && e.sinusoidCount <= std::max(1, KLimit(e)),
           "K " + std::to_string(e.sinusoidCount) + " outside [1, " + std::to_string(KLimit(e)) +
               "] of estimator " + std::to_string(e.estimator));

    const unsigned current = SetOf(e.estimator);
    for (const BufferRule& rule : WorkBufferRules(e)) {
        const bool wanted = (rule.estimators & current) != 0;
        if (!wanted) {
            // Catches a buffer that was kept after a switch to another estimator.
            expect(rule.pointer == nullptr,
                   std::string(rule.name) + " exists for estimator " + std::to_string(e.estimator));
            continue;
        }
        // A group whose allocation failed is absent as a whole.
        if ((e.absentBufferGroups & rule.group) != 0) {
            expect(rule.pointer == nullptr,
                   std::string(rule.name) + " exists while its group is marked absent");
            continue;
        }
        // Tested before the size is asked for, since a null pointer has no block to measure. A
        // buffer of zero elements must also be non-null.
        if (rule.pointer == nullptr) {
            broken.push_back(std::string(rule.name) + " missing for estimator " +
                             std::to_string(e.estimator));
            continue;
        }
        std::string seen;
        // The clamp comes before the cast: with n = 0 sampleWindow counts -1, which would become a
        // huge unsigned size instead of 0 bytes.
        const std::size_t bytes =
            static_cast<std::size_t>(NonNegative(rule.count)) * rule.elementSize;
        const bool exact = HoldsExactly(rule.pointer, bytes, &seen);
        expect(exact, std::string(rule.name) + " holds " + seen + " bytes, expected " +
                          std::to_string(bytes));
    }
    const bool treeAbsent = (e.absentBufferGroups & BUFFERS_FILTER_TREE) != 0;
    // Compared in both directions: a tree that is marked absent must be null, and one that is not
    // marked must exist.
    expect((e.filterTree == nullptr) == treeAbsent,
           std::string("filter tree ") + (treeAbsent ? "exists while marked absent" : "missing"));
    // The same bit also covers the BUFFERS_STAGE rows of the table, so the stage buffers and those
    // rows are present or absent together.
    const bool stagesAbsent = (e.absentBufferGroups & BUFFERS_STAGE) != 0;
    expect(
        (e.stageBuffers == nullptr) == stagesAbsent,
        std::string("stage buffers ") + (stagesAbsent ? "exist while marked absent" : "missing"));
    return broken;
}

// The result holds at most one line, for the first bad point. An effect without a graph or without
// a data set has nothing to show and passes.
std::vector<std::string> CheckDisplayedSpectrumFinite(const PlugIn& e) {
    std::vector<std::string> broken;
    if (e.graph == nullptr) {
        return broken;
    }
    GraphWindow& graph = *e.graph;
    // Held until the return, because both the list of data sets and the values behind it are read
    // below.
    std::lock_guard<std::mutex> lock(graph.chartLock);
    if (graph.dataSets.empty() || graph.dataSets.front() == nullptr) {
        return broken;
    }
    const DataSet& set = *graph.dataSets.front();
    // A set whose value array is null is treated as empty, whatever its count says.
    for (int32_t i = 0; i < set.valueCount && set.yValues != nullptr; ++i) {
        if (!std::isfinite(set.yValues[i])) {
            broken.push_back("displayed point " + std::to_string(i) + " is " +
                             std::to_string(set.yValues[i]));
            break;
        }
    }
    return broken;
}
