#pragma once

// A constructed effect behind the recording host, and the small host-side helpers the frame tests
// share: feeding blocks through slot 3, test signals, and counting the chart's refresh messages.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/plugin.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/host/recording_host.h"

// Registers the module's resources under the test program's handle and runs the attach, once, as
// the system loader does for the library.
void AttachTestModule();

HostSettings Settings(int blockLength = 256, int sampleRate = 48000, int sampleFormat = 1);

struct TestEffect {
    std::unique_ptr<RecordingHost> ownHost;
    RecordingHost& host;
    PlugIn* effect;

    // An effect behind a host of its own with these settings.
    explicit TestEffect(HostSettings settings = Settings());
    // An effect behind a host that several effects share.
    explicit TestEffect(RecordingHost& sharedHost);
    ~TestEffect();  // slot 0 with flags 1
    TestEffect(const TestEffect&) = delete;
    TestEffect& operator=(const TestEffect&) = delete;

    PlugIn* operator->() const { return effect; }
    // One block through the host's processing slot; returns its result.
    int Feed(const std::vector<double>& block) const;
};

// amplitude * sin(2 pi f t + phase) over count samples starting at sample first, at rate fs.
std::vector<double> Sine(int count, double frequency, double amplitude, int sampleRate,
                         long first = 0, double phase = 0.0);

// Block index of consecutive blocks of length samples at sampleRate: 310 Hz at 9000 plus 520 Hz at
// 2500 with phase 0.3, in sample units.
std::vector<double> TwoTones(int index, int length, int sampleRate);

// Removes and counts the chart refresh messages waiting in this thread's queue.
int TakeRefreshMessages(const PlugIn& effect);

// The windowing layer's live objects now, and a check that none of any kind is left over since.
TAMVERO_LIVE_COUNTS LiveObjects();
void ExpectNothingLeftSince(const TAMVERO_LIVE_COUNTS& before);
