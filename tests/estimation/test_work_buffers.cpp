#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine_fixture.h"

// Array allocations are recorded (address and byte count) so that the tests can read back the
// element count of every buffer and see that everything allocated is released.
namespace {

// Addresses are kept as integers: they are only compared, never followed.
struct Allocation {
    std::uintptr_t address;
    std::size_t bytes;
};
constexpr int kMaxAllocations = 1 << 14;
Allocation gAllocations[kMaxAllocations];
int gAllocationCount = 0;

void Record(std::uintptr_t address, std::size_t bytes) {
    for (int i = 0; i < gAllocationCount; ++i) {
        if (gAllocations[i].address == 0) {
            gAllocations[i] = {address, bytes};
            return;
        }
    }
    if (gAllocationCount < kMaxAllocations) gAllocations[gAllocationCount++] = {address, bytes};
}

void Forget(std::uintptr_t address) {
    for (int i = 0; i < gAllocationCount; ++i) {
        if (gAllocations[i].address == address) gAllocations[i].address = 0;
    }
}

// Bytes of the live array at address, or -1 when none is recorded there.
long RecordedBytes(const void* pointer) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    for (int i = 0; i < gAllocationCount; ++i) {
        if (gAllocations[i].address == address) return static_cast<long>(gAllocations[i].bytes);
    }
    return -1;
}

int LiveArrays() {
    int live = 0;
    for (int i = 0; i < gAllocationCount; ++i) live += gAllocations[i].address != 0;
    return live;
}

}  // namespace

void* operator new[](std::size_t bytes) {
    void* address = std::malloc(bytes > 0 ? bytes : 1);
    if (address == nullptr) throw std::bad_alloc();
    Record(reinterpret_cast<std::uintptr_t>(address), bytes);
    return address;
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    void* address = std::malloc(bytes > 0 ? bytes : 1);
    if (address != nullptr) Record(reinterpret_cast<std::uintptr_t>(address), bytes);
    return address;
}
void operator delete[](void* address, const std::nothrow_t&) noexcept {
    operator delete[](address);
}
void operator delete[](void* address) noexcept {
    if (address == nullptr) return;
    Forget(reinterpret_cast<std::uintptr_t>(address));
    std::free(address);
}
void operator delete[](void* address, std::size_t) noexcept { operator delete[](address); }

namespace {

enum : unsigned {
    MUSIC = 1u << 0,
    ESPRIT = 1u << 1,
    PRONY = 1u << 2,
    ALL = MUSIC | ESPRIT | PRONY
};

struct Sizes {
    std::int64_t M, K, n, N;
};

std::int64_t Max(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// One buffer: where it is, its element size, its element count and who gets it.
struct Field {
    std::string name;
    std::function<const void*(const EngineState&)> pointer;
    std::size_t elementSize;
    std::function<std::int64_t(const Sizes&)> count;
    unsigned estimators;
};

#define FIELD(name, count, estimators)                                            \
    Field {                                                                       \
#name, [](const EngineState& e) -> const void* { return e.name; },              \
            sizeof(*EngineState{}.name), [](const Sizes& s) -> std::int64_t {           \
                const std::int64_t M = s.M, K = s.K, n = s.n, N = s.N;                  \
                (void)M, (void)K, (void)n, (void)N;                                     \
                return Max(0, count);                                                   \
            },                                                                          \
            estimators \
    }

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        FIELD(covariance, M * M, MUSIC),
        FIELD(eigenvalues, M, MUSIC),
        FIELD(eigenWork, 26 * M, MUSIC),
        FIELD(eigenIntWork, 10 * M, MUSIC),
        FIELD(noiseSubspace, M * (M - K), MUSIC),
        FIELD(eigenSupport, 2 * (M - K), MUSIC),
        FIELD(noiseSubspaceComplex, M * (M - K), MUSIC),
        FIELD(steeringMatrix, N * M, MUSIC),
        FIELD(projection, (M - K) * N, MUSIC),
        FIELD(spectrum, 2 * N, ALL),
        FIELD(averageSpectrum, 2 * N, ALL),
        FIELD(frequencyAxis, N, ALL),
        FIELD(gridPoints, N, MUSIC),
        FIELD(steeringArgument, N, MUSIC),
        FIELD(steeringScratch, N, MUSIC),
        FIELD(steeringSine, N, MUSIC),
        FIELD(steeringCosine, N, MUSIC),
        FIELD(LineParams, 3 * K, ESPRIT | PRONY),
        FIELD(EspritMatrix, K * K, ESPRIT | PRONY),
        FIELD(lineWorkA, 2 * K, ESPRIT | PRONY),
        FIELD(lineWorkB, K, ESPRIT | PRONY),
        FIELD(lineWorkComplex, 2 * K, ESPRIT | PRONY),
        FIELD(omega, K * K, ESPRIT),
        FIELD(fitSolution, K, ESPRIT),
        FIELD(fitRealWork, K, ESPRIT),
        FIELD(projectedPair, 2 * K, ESPRIT),
        FIELD(windowPair, 2 * K, ESPRIT),
        FIELD(inverseCorrelation, K * K, ESPRIT),
        FIELD(gainInput, 2 * K, ESPRIT),
        FIELD(omegaNu, K, ESPRIT),
        FIELD(lastBasisRow, K, ESPRIT),
        FIELD(rankFiveLeft, 5 * K, ESPRIT),
        FIELD(rankFiveRight, 5 * K, ESPRIT),
        FIELD(epsilonPair, 2 * K, ESPRIT),
        FIELD(deltaPair, 2 * K, ESPRIT),
        FIELD(gainOutput, 2 * K, ESPRIT),
        FIELD(pronyWork, 32 * K, PRONY),
        FIELD(pronyAmplitudes, K, PRONY),
        FIELD(pronyRoots, K, PRONY),
        FIELD(complexBlock, n, ESPRIT | PRONY),
        FIELD(sampleWindow, 2 * n - 1, ESPRIT),
        FIELD(dataPair, 2 * n, ESPRIT),
        FIELD(dataWindow, n * n, ESPRIT),
        FIELD(np1Weights, n, ESPRIT),
        FIELD(pronyFitWork, 2 * n, PRONY),
        FIELD(compressedWindow, Max(K * n, n - K), ESPRIT | PRONY),
        FIELD(compressedWindowNext, (n - K) * K, PRONY),
        FIELD(basis, n * K, ESPRIT),
        FIELD(trackerWorkA, Max(n * n, 5 * K), ESPRIT),
        FIELD(trackerWorkB, Max(Max(8, n * n), Max(Max(2 * K * (n - 1), 5 * K), 2 * K * K)),
              ESPRIT),
        FIELD(trackerWorkC, Max(3 * K, 8), ESPRIT),
        FIELD(vandermonde, n * (K + 1), PRONY),
    };
    return fields;
}

struct Configuration {
    int blockLength;
    int stages;
    int M, K, N;
};

std::unique_ptr<TestEngine> Build(const Configuration& c, int estimator) {
    // The settings must be in place before the buffers are allocated: construct with a dummy
    // block, then allocate again for the real settings.
    auto engine = std::make_unique<TestEngine>(c.blockLength, c.stages, estimator);
    FreeWorkBuffers(*engine);
    engine->matrixOrder = c.M;
    engine->sinusoidCount = c.K;
    engine->pointCount = c.N;
    engine->subbandRate = 1500.0;
    engine->subbandLow = 4500.0;
    AllocateWorkBuffers(*engine);
    return engine;
}

TEST(WorkBuffers, EachEstimatorGetsExactlyItsBuffers) {
    const Configuration configurations[] = {
        {2048, 5, 10, 4, 2048},  // the defaults: n = 64
        {32, 5, 2, 1, 5},        // n = 1, K = 1
        {16, 5, 3, 2, 0},        // n = 0 and N = 0: negative size formulas give empty arrays
        {100, 0, 5, 4, 7},       // no split stages, n = block length
    };
    const int estimators[] = {ESTIMATOR_MUSIC, ESTIMATOR_ESPRIT, ESTIMATOR_PRONY};
    for (const Configuration& c : configurations) {
        for (int estimator : estimators) {
            const int liveBefore = LiveArrays();
            {
                auto engine = Build(c, estimator);
                const Sizes sizes{c.M, c.K, engine->subbandLength, c.N};
                for (const Field& field : Fields()) {
                    const void* pointer = field.pointer(*engine);
                    const bool expected = (field.estimators & (1u << estimator)) != 0;
                    SCOPED_TRACE(field.name + " estimator " + std::to_string(estimator) + " n " +
                                 std::to_string(sizes.n));
                    if (!expected) {
                        EXPECT_EQ(pointer, nullptr);
                        continue;
                    }
                    ASSERT_NE(pointer, nullptr);
                    EXPECT_EQ(RecordedBytes(pointer), static_cast<long>(field.count(sizes)) *
                                                          static_cast<long>(field.elementSize));
                }
                // Stage buffers: 2^(s+1) buffers of 2 * outLength_s doubles per stage.
                for (int s = 0; s < c.stages; ++s) {
                    EXPECT_EQ(RecordedBytes(engine->stageBuffers[s]),
                              static_cast<long>(sizeof(double*)) * (2L << s));
                    for (int b = 0; b < (2 << s); ++b) {
                        EXPECT_EQ(
                            RecordedBytes(engine->stageBuffers[s][b]),
                            static_cast<long>(sizeof(double)) * 2 * (c.blockLength >> (s + 1)));
                    }
                }
                if (c.stages == 0) {
                    EXPECT_EQ(RecordedBytes(engine->stageBuffers[0][0]),
                              static_cast<long>(sizeof(double)) * c.blockLength);
                }

                // Released twice: every field null, nothing left allocated but the tree.
                FreeWorkBuffers(*engine);
                FreeWorkBuffers(*engine);
                for (const Field& field : Fields()) {
                    EXPECT_EQ(field.pointer(*engine), nullptr) << field.name;
                }
                EXPECT_EQ(engine->stageBuffers, nullptr);
                AllocateWorkBuffers(*engine);  // the fixture releases once more
            }
            EXPECT_EQ(LiveArrays(), liveBefore) << "leak with estimator " << estimator;
        }
    }
}

TEST(WorkBuffers, TrackerStartValues) {
    struct Case {
        int blockLength;
        int K;
    };
    const Case cases[] = {{160, 3}, {32, 1}, {2048, 4}};
    for (const Case& c : cases) {
        auto engine = Build({c.blockLength, 5, 10, c.K, 16}, ESTIMATOR_ESPRIT);
        const int K = c.K;
        const int n = engine->subbandLength;
        for (int col = 0; col < K; ++col) {
            for (int row = 0; row < K; ++row) {
                const double superdiagonal = (row == col - 1) ? 1.0 : 0.0;
                EXPECT_EQ(engine->EspritMatrix[col * K + row], superdiagonal);
                EXPECT_EQ(engine->omega[col * K + row], superdiagonal);
                EXPECT_EQ(engine->inverseCorrelation[col * K + row], row == col ? 1.0 : 0.0);
            }
            for (int row = 0; row < n; ++row) {
                EXPECT_EQ(engine->basis[col * n + row], row == col ? 1.0 : 0.0);
            }
        }
        for (int j = 0; j < n; ++j) {
            EXPECT_DOUBLE_EQ(engine->np1Weights[j], std::pow(0.99, (n - 1 - j) * 0.5)) << j;
        }
        EXPECT_EQ(engine->np1Weights[n - 1], 1.0);
        EXPECT_EQ(engine->newestWeight, 0.99);
        EXPECT_DOUBLE_EQ(engine->oldestWeight, -std::pow(0.99, 1.0 - n));
        if (n == 1) {
            EXPECT_EQ(engine->oldestWeight, -1.0);
        }
        if (n == 64) {
            EXPECT_NEAR(engine->oldestWeight, -1.8836, 1e-4);
        }
        for (int i = 0; i < 2 * n - 1; ++i) EXPECT_EQ(engine->sampleWindow[i], 0.0);
        for (int i = 0; i < n * n; ++i) EXPECT_EQ(engine->dataWindow[i], 0.0);
    }
}

TEST(WorkBuffers, FrequencyAxisFollowsTheBandEdgeAndRate) {
    auto engine = Build({2048, 5, 10, 4, 4}, ESTIMATOR_MUSIC);
    engine->subbandLow = 1500.0;
    engine->subbandRate = 1500.0;
    FreeSpectrumBuffers(*engine);
    AllocSpectrumBuffers(*engine);
    const double expected[4] = {1500.0, 1687.5, 1875.0, 2062.5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(engine->frequencyAxis[i], expected[i]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(engine->spectrum[i], 0.0);

    engine->subbandLow = 0.0;
    FillFrequencyAxis(*engine);
    EXPECT_EQ(engine->frequencyAxis[3], 562.5);
}

TEST(WorkBuffers, RenewedPairStartsOverOthersKeepTheirContents) {
    auto engine = Build({2048, 5, 10, 4, 16}, ESTIMATOR_ESPRIT);
    engine->dataWindow[5] = 3.0;
    engine->inverseCorrelation[1] = 7.0;
    engine->basis[0] = -2.0;
    // A new n renews the stage group and the tracker workspace only.
    FreeStageBuffers(*engine);
    FreeTrackerWorkspace(*engine);
    DestroyFilterTree(*engine);
    engine->blockLength = 1024;
    engine->subbandLength = 32;
    CreateFilterTree(*engine);
    AllocStageBuffers(*engine);
    AllocTrackerWorkspace(*engine);
    EXPECT_EQ(engine->dataWindow[5], 0.0);
    EXPECT_EQ(engine->basis[0], 1.0);
    EXPECT_EQ(engine->inverseCorrelation[1], 7.0);
    EXPECT_DOUBLE_EQ(engine->oldestWeight, -std::pow(0.99, 1.0 - 32));
}

}  // namespace
