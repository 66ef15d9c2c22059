// Cost of the line estimators: one host block through Process at 48000 Hz with 2048-sample
// blocks and D 32 (n = 64, K = 4, N = 2048) for ESPRIT with either tracker and for PRONY; the same
// estimators alone on one subband block; one FAPI step as n grows (K = 4); and the step's 2 x 2
// library calls alone, the part of the step that does not grow with n.
// One host block lasts 2048 / 48000 s = 42.7 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/fapi_tracker.h"
#include "estimation/prony.h"
#include "estimation/work_buffers.h"
#include "host/effect_module.h"
#include "host/plugin.h"
#include "host/property_setters.h"
#include "platform/linalg/lapack.h"
#include "platform/linalg/linalg_threads.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 2048;
constexpr double PI = 3.141592653589793;

// Two tones plus a little noise: at the host rate in 16-bit units, or in a subband at unit scale.
std::vector<double> Tones(int count, double rate, double scale, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.01 * scale);
    std::vector<double> samples(count);
    for (int t = 0; t < count; ++t) {
        samples[t] = scale * (std::cos(2 * PI * 310.0 * t / rate) +
                              0.3 * std::cos(2 * PI * 520.0 * t / rate + 0.3)) +
                     noise(rng);
    }
    return samples;
}

int32_t WINAPI QuietHost(ZQEffect*, int32_t code, int32_t p1, intptr_t) {
    if (code == HOST_GET_STREAM_INFO) return p1 == 0 ? BLOCK : RATE;
    return 0;
}

void ProcessBlocks(benchmark::State& state, int estimator, int tracker) {
    AttachEffectModule(GetModuleHandleA(nullptr));
    auto* effect = static_cast<PlugIn*>(LoadEffectObject(&QuietHost, 0, nullptr));
    SetEstimator(*effect, estimator);
    SetTracker(*effect, tracker);
    effect->table->start(effect);
    const std::vector<double> signal = Tones(16 * BLOCK, RATE, 9000.0, 1);
    std::size_t block = 0;
    for (auto _ : state) {
        const double* channels[1] = {signal.data() + (block++ % 16) * BLOCK};
        const double* const* inputs[1] = {channels};
        effect->table->process(effect, inputs, 0, 0);
    }
    effect->table->destroy(effect, 1);
}

void Process_EspritFapi(benchmark::State& state) {
    ProcessBlocks(state, ESTIMATOR_ESPRIT, TRACKER_FAPI);
}
void Process_EspritNp1(benchmark::State& state) {
    ProcessBlocks(state, ESTIMATOR_ESPRIT, TRACKER_NP1);
}
void Process_Prony(benchmark::State& state) { ProcessBlocks(state, ESTIMATOR_PRONY, TRACKER_FAPI); }
BENCHMARK(Process_EspritFapi)->Unit(benchmark::kMicrosecond);
BENCHMARK(Process_EspritNp1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Process_Prony)->Unit(benchmark::kMicrosecond);

// The ESPRIT or PRONY buffers of one subband of n samples at 1500 Hz (K = 4, N = 2048).
struct SubbandEngine {
    EngineState engine;
    SubbandEngine(int estimator, int tracker, int n) {
        linalg_use_one_thread();
        engine.estimator = estimator;
        engine.tracker = tracker;
        engine.decimationFactor = 1;
        engine.stageCount = 0;
        engine.blockLength = n;
        engine.subbandLength = n;
        engine.subbandRate = 1500.0;
        AllocateWorkBuffers(engine);
    }
    ~SubbandEngine() { FreeWorkBuffers(engine); }
    SubbandEngine(const SubbandEngine&) = delete;
    SubbandEngine& operator=(const SubbandEngine&) = delete;
};

void EstimatorBlocks(benchmark::State& state, int estimator, int tracker) {
    const int n = BLOCK / 32;
    SubbandEngine setup(estimator, tracker, n);
    const std::vector<double> signal = Tones(16 * n, 1500.0, 1.0, 2);
    std::size_t block = 0;
    for (auto _ : state) {
        const double* x = signal.data() + (block++ % 16) * n;
        if (estimator == ESTIMATOR_ESPRIT) {
            EspritBlockSpectrum(setup.engine, x);
        } else {
            PronyBlockSpectrum(setup.engine, x);
        }
        benchmark::ClobberMemory();
    }
}

void Subband_EspritFapi(benchmark::State& state) {
    EstimatorBlocks(state, ESTIMATOR_ESPRIT, TRACKER_FAPI);
}
void Subband_EspritNp1(benchmark::State& state) {
    EstimatorBlocks(state, ESTIMATOR_ESPRIT, TRACKER_NP1);
}
void Subband_Prony(benchmark::State& state) {
    EstimatorBlocks(state, ESTIMATOR_PRONY, TRACKER_FAPI);
}
BENCHMARK(Subband_EspritFapi)->Unit(benchmark::kMicrosecond);
BENCHMARK(Subband_EspritNp1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Subband_Prony)->Unit(benchmark::kMicrosecond);

// One FAPI step (the caller's repeat included) on a settled tracker, n = range(0), K = 4.
void FapiStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SubbandEngine setup(ESTIMATOR_ESPRIT, TRACKER_FAPI, n);
    EngineState& e = setup.engine;
    const std::vector<double> signal = Tones(8 * n, 1500.0, 1.0, 3);
    const int vectors = 7 * n;
    for (int i = 0; i < vectors; ++i) {
        if (FapiTrackerStep(e, signal.data() + i, n, 4))
            FapiTrackerStep(e, signal.data() + i, n, 4);
    }
    int i = 0;
    for (auto _ : state) {
        const double* x = signal.data() + i;
        if (FapiTrackerStep(e, x, n, 4)) FapiTrackerStep(e, x, n, 4);
        i = (i + 1) % vectors;
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
}
BENCHMARK(FapiStep)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// The LAPACK and BLAS calls of one FAPI step whose operands are 2 x 2 (the gain system's norm,
// LU factorisation, condition estimate and inverse, and the two symmetric square roots, each with
// its DGEMM), on a gain system and a root argument of a settled tracker at n = 64: what the step
// costs however small n is.
void FapiStepSmallRoutines(benchmark::State& state) {
    linalg_use_one_thread();
    const double gain[4] = {1.73, 0.21, 0.34, -1.88};  // J0 and J1 = -(0.99^-63) on the diagonal
    const double square[4] = {2.05, 0.31, 0.31, 1.12};
    const int two = 2;
    for (auto _ : state) {
        double cy[4];
        std::memcpy(cy, gain, sizeof cy);
        double work[8];
        int iwork[2];
        int pivots[2];
        int info = 0;
        const double norm = dlange_("1", &two, &two, cy, &two, work, 1);
        dgetrf_(&two, &two, cy, &two, pivots, &info);
        double rcond = 0.0;
        dgecon_("1", &two, cy, &two, &norm, &rcond, work, iwork, &info, 1);
        dgetri_(&two, cy, &two, pivots, work, &two, &info);
        double root[4];
        double secondRoot[4];
        SymSqrt2x2Copy(square, root);
        SymSqrt2x2Copy(root, secondRoot);
        benchmark::DoNotOptimize(rcond);
        benchmark::DoNotOptimize(cy);
        benchmark::DoNotOptimize(secondRoot);
    }
}
BENCHMARK(FapiStepSmallRoutines)->Unit(benchmark::kMicrosecond);

}  // namespace
