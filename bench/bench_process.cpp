// Cost of one host block through Process at 48000 Hz with 2048-sample blocks, D 32 (n = 64) and
// MUSIC with the default M, K and N, and how it splits between the split tree and the estimator.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "estimation/music.h"
#include "host/effect_module.h"
#include "host/plugin.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 2048;
constexpr int NO_ESTIMATOR = 7;

int32_t WINAPI BenchHost(ZQEffect*, int32_t code, int32_t p1, intptr_t) {
    if (code == HOST_GET_STREAM_INFO) return p1 == 0 ? BLOCK : RATE;
    return 0;
}

// A started effect with the defaults, and a few blocks of two tones in noise-free 16-bit units.
struct BenchEffect {
    PlugIn* effect;
    std::vector<std::vector<double>> blocks;

    BenchEffect() {
        AttachEffectModule(GetModuleHandleA(nullptr));
        effect = static_cast<PlugIn*>(LoadEffectObject(&BenchHost, 0, nullptr));
        effect->table->start(effect);
        for (int b = 0; b < 8; ++b) {
            std::vector<double> block(BLOCK);
            for (int i = 0; i < BLOCK; ++i) {
                const double t = static_cast<double>(b * BLOCK + i) / RATE;
                block[i] = 9000.0 * std::sin(2 * M_PI * 310.0 * t) +
                           2500.0 * std::sin(2 * M_PI * 520.0 * t + 0.3);
            }
            blocks.push_back(std::move(block));
        }
    }
    ~BenchEffect() { effect->table->destroy(effect, 1); }

    void Feed(std::size_t index) const {
        const double* channels[1] = {blocks[index % blocks.size()].data()};
        const double* const* inputs[1] = {channels};
        effect->table->process(effect, inputs, 0, 0);
    }
};

void Process_Music(benchmark::State& state) {
    BenchEffect bench;
    std::size_t index = 0;
    for (auto _ : state) bench.Feed(index++);
}
BENCHMARK(Process_Music)->Unit(benchmark::kMicrosecond);

// The same calls without an estimator: the split tree, scaling, smoothing and chart timing.
void Process_TreeAndFrame(benchmark::State& state) {
    BenchEffect bench;
    bench.effect->estimator = NO_ESTIMATOR;
    std::size_t index = 0;
    for (auto _ : state) bench.Feed(index++);
}
BENCHMARK(Process_TreeAndFrame)->Unit(benchmark::kMicrosecond);

// The estimator alone on the subband of a processed block.
void Process_MusicEstimatorOnly(benchmark::State& state) {
    BenchEffect bench;
    bench.Feed(0);
    PlugIn& e = *bench.effect;
    const std::vector<double> x(e.stageBuffers[e.stageCount - 1][0],
                                e.stageBuffers[e.stageCount - 1][0] + e.subbandLength);
    for (auto _ : state) {
        MusicPseudoSpectrum(e, e.matrixOrder, x.data(), e.subbandLength, e.sinusoidCount,
                            e.pointCount, e.spectrum);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Process_MusicEstimatorOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
