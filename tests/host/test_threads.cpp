// Three host threads at once until each has done a fixed amount of work: one runs the dialog's message loop (it made the
// effect and destroys it), one feeds blocks, one changes properties and starts and stops through
// the host's bracket protocol. Under ThreadSanitizer this shows any unguarded sharing; without it,
// the record's invariants hold afterwards and nothing is left after destruction.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "graph/graph_window.h"
#include "host/property_table.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/host/effect_fixture.h"

namespace {

// The run ends by work done, not by time, so a slow or loaded machine runs as many calls as a fast
// one. The deadline only turns a deadlock into a failure.
constexpr long MIN_BLOCKS = 300;
constexpr long MIN_CHANGES = 300;
constexpr auto DEADLOCK_DEADLINE = std::chrono::minutes(5);

// Tones in every band the changes below can choose, so that no chosen subband is silent.
std::vector<double> Tones(long index) {
    std::vector<double> block(512, 0.0);
    for (double frequency : {310.0, 560.0, 900.0, 1300.0, 2000.0, 2600.0, 3500.0, 5000.0}) {
        const std::vector<double> tone = Sine(512, frequency, 2500.0, 48000, 512L * index);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] += tone[i];
    }
    return block;
}

void ExpectInvariants(const PlugIn& e) {
    EXPECT_LE(0.0, e.xInf);
    EXPECT_LE(e.xInf, e.xSup);
    EXPECT_LE(e.xSup, e.sampleRate / 2.0);
    EXPECT_LE(-3e9, e.yInf);
    EXPECT_LE(e.yInf, e.ySup);
    EXPECT_LE(e.ySup, 3e9);
    EXPECT_EQ(e.decimationFactor, 1 << e.stageCount);
    EXPECT_GE(e.subband, 0);
    EXPECT_LT(e.subband, e.decimationFactor);
    EXPECT_EQ(e.subbandLength, e.blockLength / e.decimationFactor);
    EXPECT_EQ(e.badLength, e.blockLength % e.decimationFactor != 0 ? 1 : 0);
    EXPECT_NE(e.spectrum, nullptr);
    EXPECT_NE(e.averageSpectrum, nullptr);
    EXPECT_NE(e.frequencyAxis, nullptr);
    for (int i = 0; i < e.pointCount; ++i) {
        ASSERT_TRUE(std::isfinite(e.averageSpectrum[i])) << i;
    }
}

// One property change as the host's property thread makes it: the whole call inside the gate, so
// that Process is kept out of unbracketed changes too.
struct PropertyChange {
    int index;
    int intValue;
    double doubleValue;
    uint8_t boolValue;
};

void Apply(PlugIn* effect, const PropertyChange& change) {
    switch (change.index) {
    case PROP_SMOOTHING:
    case PROP_REFRESH_TIME:
    case PROP_X_INF:
    case PROP_X_SUP:
    case PROP_Y_INF:
    case PROP_Y_SUP:
        effect->table->setProperty(effect, change.index, &change.doubleValue, 0);
        break;
    case PROP_NORMALIZE:
    case PROP_GRID:
    case PROP_PISARENKO:
        effect->table->setProperty(effect, change.index, &change.boolValue, 0);
        break;
    default: effect->table->setProperty(effect, change.index, &change.intValue, 0); break;
    }
}

TEST(Threads, ProcessDialogAndPropertiesTogether) {
    const TAMVERO_LIVE_COUNTS before = LiveObjects();
    RecordingHost host(Settings(512, 48000));
    std::atomic<PlugIn*> shared{nullptr};
    std::atomic<bool> finish{false};
    std::atomic<bool> workersStopped{false};
    std::atomic<bool> destroyed{false};
    std::atomic<long> blocks{0}, changes{0}, pumped{0};

    std::thread dialogThread([&] {
        auto* effect =
            static_cast<PlugIn*>(LoadEffectObject(RecordingHost::Callback(), 0, nullptr));
        ShowWindow(effect->dialog, SW_SHOW);
        shared = effect;
        // The host destroys the effect only once no other thread can call it any more.
        while (!workersStopped) pumped += TamveroPumpMessagesFor(5);
        TamveroPumpMessages();
        {
            std::lock_guard<std::recursive_mutex> gate(host.processGate);
            ExpectInvariants(*effect);
        }
        effect->table->destroy(effect, 1);
        destroyed = true;
    });
    while (shared.load() == nullptr) std::this_thread::yield();
    PlugIn* effect = shared;

    std::thread processThread([&] {
        long index = 0;
        while (!finish) {
            std::vector<double> block = Tones(index);
            if (index % 97 == 50) block[11] = std::nan("");
            const double* channels[1] = {block.data()};
            const double* const* inputs[1] = {channels};
            {
                std::lock_guard<std::recursive_mutex> gate(host.processGate);
                effect->table->process(effect, inputs, 0, 0);
            }
            ++index;
            ++blocks;
        }
    });

    std::thread propertyThread([&] {
        std::mt19937 random(12345);
        const std::vector<PropertyChange> menu = {
            {PROP_POINT_COUNT, 1024, 0, 0},
            {PROP_POINT_COUNT, 2048, 0, 0},
            {PROP_DECIMATION_FACTOR, 16, 0, 0},
            {PROP_DECIMATION_FACTOR, 32, 0, 0},
            {PROP_DECIMATION_FACTOR, 64, 0, 0},
            {PROP_SUBBAND, 3, 0, 0},
            {PROP_SUBBAND, 0, 0, 0},
            {PROP_SMOOTHING, 0, 0.5, 0},
            {PROP_SMOOTHING, 0, 0.9, 0},
            {PROP_NORMALIZE, 0, 0, 1},
            {PROP_NORMALIZE, 0, 0, 0},
            {PROP_GRID, 0, 0, 1},
            {PROP_REFRESH_TIME, 0, 0.02, 0},
            {PROP_REFRESH_TIME, 0, 0.1, 0},
            {PROP_ESTIMATOR, ESTIMATOR_ESPRIT, 0, 0},
            {PROP_ESTIMATOR, ESTIMATOR_PRONY, 0, 0},
            {PROP_ESTIMATOR, ESTIMATOR_MUSIC, 0, 0},
            {PROP_TRACKER, TRACKER_NP1, 0, 0},
            {PROP_MATRIX_ORDER, 6, 0, 0},
            {PROP_MATRIX_ORDER, 10, 0, 0},
            {PROP_SINUSOID_COUNT, 2, 0, 0},
            {PROP_SINUSOID_COUNT, 4, 0, 0},
            {PROP_Y_SUP, 0, 0, 0},
            {PROP_Y_SUP, 0, 1e4, 0},
            {PROP_X_INF, 0, 100.0, 0},
            {PROP_PISARENKO, 0, 0, 1},
            {PROP_PISARENKO, 0, 0, 0},
        };
        int step = 0;
        while (!finish) {
            {
                std::lock_guard<std::recursive_mutex> gate(host.processGate);
                if (step % 5 == 0) {
                    effect->table->start(effect);
                } else if (step % 5 == 3) {
                    effect->table->stop(effect);
                } else {
                    Apply(effect, menu[random() % menu.size()]);
                }
                char text[1024];
                effect->table->getProperty(effect, PROP_DECIMATE_INFO, text);
            }
            ++step;
            ++changes;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + DEADLOCK_DEADLINE;
    while ((blocks < MIN_BLOCKS || changes < MIN_CHANGES || pumped == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    finish = true;
    processThread.join();
    propertyThread.join();
    workersStopped = true;
    dialogThread.join();

    EXPECT_TRUE(destroyed);
    EXPECT_GE(blocks.load(), MIN_BLOCKS) << "no progress before the deadline: a deadlock";
    EXPECT_GE(changes.load(), MIN_CHANGES) << "no progress before the deadline: a deadlock";
    EXPECT_GT(pumped.load(), 0) << "the dialog thread handled nothing before the deadline";
    EXPECT_EQ(host.bracketDepth(), 0);
    ExpectNothingLeftSince(before);
}

}  // namespace
