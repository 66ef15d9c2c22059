// Costs of the engine's per-block work at 48000 Hz, block length 2048, D = 32: one 64-tap FIR run,
// the whole split tree, and the MUSIC pseudo-spectrum with the default M, K and N on n = 64.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "estimation/music.h"
#include "estimation/subband_tree.h"
#include "estimation/work_buffers.h"
#include "platform/linalg/linalg_threads.h"
#include "platform/vectorkit/fir_filter.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

// Times the engine's per-block work on synthetic input, without a host or an effect object. Each
// benchmark builds its own Engine outside the timed loop, so allocation and filter design are not
// measured, and then repeats the work on one fixed block. The tree's filters and the work buffers
// live in that Engine and carry over from pass to pass.
constexpr int kBlockLength = 2048;

// Two sines plus noise from a fixed seed, so runs see identical samples. The seed wraps modulo
// 2^32; its top 24 bits divided by 2^24 and shifted by 0.5 lie in [-0.5, 0.5). The peak therefore
// stays within 0.85 * amplitude, for example 8500 for 10000.
std::vector<double> TestSignal(int length, double amplitude) {
    std::vector<double> signal(static_cast<std::size_t>(length));
    unsigned seed = 12345u;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0) - 0.5;
        signal[static_cast<std::size_t>(i)] =
            amplitude * (0.5 * std::sin(0.0123 * i) + 0.3 * std::sin(0.777 * i) + 0.1 * noise);
    }
    return signal;
}

struct Engine : EngineState {
    Engine() {
        linalg_use_one_thread();
        // The settings come before the three calls below, which size the tree and buffers from
        // them. They must agree: 2^5 = 32 leaves, 2048 / 32 = 64 samples per leaf, 48000 / 32 =
        // 1500 Hz.
        blockLength = kBlockLength;
        decimationFactor = 32;
        stageCount = 5;
        subband = 3;
        subbandLength = kBlockLength / 32;
        subbandRate = 1500.0;
        subbandLow = 4500.0;
        InitQmfTaps(*this);
        CreateFilterTree(*this);
        AllocateWorkBuffers(*this);
    }
    ~Engine() {
        FreeWorkBuffers(*this);
        DestroyFilterTree(*this);
    }
    // Stages run in ascending order because each reads the outputs of the one before. Branch j
    // feeds 2j and 2j + 1: at s = 1, j = 1 reads [0][1] and fills [1][2] and [1][3]. Five stages
    // make 31 splits.
    void Split(const double* block) {
        for (int s = 0; s < stageCount; ++s) {
            for (int j = 0; j < (1 << s); ++j) {
                const double* input = s == 0 ? block : stageBuffers[s - 1][j];
                SubbandSplit(*this, s, j, input, stageBuffers[s][2 * j],
                             stageBuffers[s][2 * j + 1]);
            }
        }
    }
};

void BM_FirRun64Taps(benchmark::State& state) {
    Engine engine;
    fir_filter_state* filter = nullptr;
    fir_filter_create(&filter, engine.lowpassTaps, 64, nullptr);
    const std::vector<double> input = TestSignal(kBlockLength, 1000.0);
    std::vector<double> output(kBlockLength);
    for (auto _ : state) {
        fir_filter_run(input.data(), output.data(), kBlockLength, filter);
        benchmark::DoNotOptimize(output.data());
    }
    fir_filter_free(filter);
}
BENCHMARK(BM_FirRun64Taps);

void BM_SplitTree2048D32(benchmark::State& state) {
    Engine engine;
    const std::vector<double> block = TestSignal(kBlockLength, 10000.0);
    for (auto _ : state) {
        engine.Split(block.data());
        benchmark::DoNotOptimize(engine.stageBuffers[4][3]);
    }
}
BENCHMARK(BM_SplitTree2048D32);

void BM_MusicDefaults(benchmark::State& state) {
    Engine engine;
    // Amplitude 1 because this input skips the full-scale division.
    const std::vector<double> subband = TestSignal(engine.subbandLength, 1.0);
    for (auto _ : state) {
        // M and N stay fixed, so the steering matrix is built on the first pass and reused
        // afterwards.
        MusicPseudoSpectrum(engine, engine.matrixOrder, subband.data(), engine.subbandLength,
                            engine.sinusoidCount, engine.pointCount, engine.spectrum);
        benchmark::DoNotOptimize(engine.spectrum);
    }
}
BENCHMARK(BM_MusicDefaults);

// The engine's share of one block with MUSIC: every split, the chosen leaf scaled to full scale 1,
// and the pseudo-spectrum.
void BM_TreeAndMusicPerBlock(benchmark::State& state) {
    Engine engine;
    const std::vector<double> block = TestSignal(kBlockLength, 10000.0);
    for (auto _ : state) {
        engine.Split(block.data());
        double* leaf = engine.stageBuffers[engine.stageCount - 1][engine.subband];
        // Scales the leaf in place; the next pass's Split writes it anew, so the factor 1/32768
        // does not build up.
        vector_multiply_constant_in_place(1.0 / engine.fullScale, leaf, engine.subbandLength);
        MusicPseudoSpectrum(engine, engine.matrixOrder, leaf, engine.subbandLength,
                            engine.sinusoidCount, engine.pointCount, engine.spectrum);
        benchmark::DoNotOptimize(engine.spectrum);
    }
}
BENCHMARK(BM_TreeAndMusicPerBlock);

}  // namespace
