/*
 * Loads a plug-in object through LoadEffectObject with the recording host's callback, feeds it
 * sample blocks through its method table and destroys it through the same table. The host must
 * exist before the effect is loaded, because its callback finds the host through a global pointer.
 * The signal makers work from absolute sample positions, so consecutive blocks join without a jump
 * in phase.
 */
#include "tests/host/effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "graph/graph_window.h"
#include "host/effect_module.h"
#include "tests/platform/win32/live_counts.h"

void AttachTestModule() {
    static std::once_flag once;
    std::call_once(once, [] { AttachEffectModule(GetModuleHandleA(nullptr)); });
}

HostSettings Settings(int blockLength, int sampleRate, int sampleFormat) {
    HostSettings settings;
    settings.blockLength = blockLength;
    settings.sampleRate = sampleRate;
    settings.sampleFormat = sampleFormat;
    return settings;
}

TestEffect::TestEffect(HostSettings settings)
    : ownHost(std::make_unique<RecordingHost>(settings)), host(*ownHost), effect(nullptr) {
    effect = static_cast<PlugIn*>(LoadEffectObject(RecordingHost::Callback(), 0, nullptr));
}

TestEffect::TestEffect(RecordingHost& sharedHost) : host(sharedHost), effect(nullptr) {
    effect = static_cast<PlugIn*>(LoadEffectObject(RecordingHost::Callback(), 0, nullptr));
}

// The body runs before the members are destroyed, so a host owned by this object is still active
// for callbacks made while the effect is torn down.
TestEffect::~TestEffect() { effect->table->destroy(effect, 1); }

// The input is indexed by pin, channel and sample, here one pin with one channel. The size of
// block is not passed on, so it must hold as many samples as the effect reads.
int TestEffect::Feed(const std::vector<double>& block) const {
    const double* channels[1] = {block.data()};
    const double* const* inputs[1] = {channels};
    return effect->table->process(effect, inputs, 0, 0);
}

std::vector<double> Sine(int count, double frequency, double amplitude, int sampleRate, long first,
                         double phase) {
    std::vector<double> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i) / sampleRate;
        samples[static_cast<std::size_t>(i)] =
            amplitude * std::sin(2.0 * M_PI * frequency * t + phase);
    }
    return samples;
}

std::vector<double> TwoTones(int index, int length, int sampleRate) {
    // With a length of 256, index 2 starts at sample 512, right after the last sample of index 1.
    const long first = static_cast<long>(length) * index;
    std::vector<double> block = Sine(length, 310.0, 9000.0, sampleRate, first);
    const std::vector<double> second = Sine(length, 520.0, 2500.0, sampleRate, first, 0.3);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] += second[i];
    return block;
}

int TakeRefreshMessages(const PlugIn& effect) {
    if (effect.graph == nullptr) return 0;
    int count = 0;
    MSG message;
    while (
        PeekMessageA(&message, effect.graph->hwnd, WM_GRAPH_REFRESH, WM_GRAPH_REFRESH, PM_REMOVE)) {
        ++count;
    }
    return count;
}

TAMVERO_LIVE_COUNTS LiveObjects() { return CurrentLiveCounts(); }

void ExpectNothingLeftSince(const TAMVERO_LIVE_COUNTS& before) { ExpectNoObjectLeftSince(before); }
