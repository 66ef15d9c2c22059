#pragma once

// A host for tests of the effect frame: its callback records every code with p1 and a copy of the
// record p2 points at, answers the stream-info and sample-format queries from its settings, and
// fails the running test on a HOST_END_CHANGE without its HOST_BEGIN_CHANGE or on a bracket left
// open. While a bracket is open it holds processGate, so a test's processing thread that takes the
// gate around each Process call is kept out of every reconfiguration, as a real host does.
//
// Constructing one also attaches the effect module (resources registered, module handle kept), as
// loading the library does. One RecordingHost is active at a time (the callback has no user data); it is safe to be called
// from several threads.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "host/effect_interface.h"

struct RecordedCall {
    int32_t code = 0;
    int32_t p1 = 0;
    intptr_t p2 = 0;                   // the raw value (a pointer is valid only during the call)
    std::vector<uint8_t> record;       // copy of the PinFormat or PropertyRecord p2 pointed at
    std::vector<uint8_t> attribute;    // HOST_DECLARE_PROPERTY: copy of the attribute block
    std::vector<uint8_t> choiceItems;  // HOST_DECLARE_PROPERTY with a choice list: its items
    int bracketDepth = 0;              // brackets open when the call arrived

    // The copied record viewed as T (the copy must be at least sizeof(T) bytes).
    template <typename T>
    const T& As() const;
};

struct HostSettings {
    int32_t blockLength = 256;   // HOST_GET_STREAM_INFO p1 0
    int32_t sampleRate = 48000;  // HOST_GET_STREAM_INFO p1 1
    int32_t sampleFormat = 1;    // HOST_GET_SAMPLE_FORMAT: 2 for 32-bit samples
    int32_t forwardResult = 0;   // answer to codes 2, 3, 129 and 130
    PinFormat pinFormat{};       // written into the record of HOST_GET_PIN_FORMAT
};

class RecordingHost {
public:
    explicit RecordingHost(HostSettings settings = {});
    ~RecordingHost();  // fails the test when a bracket is still open
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    static HostCallback Callback();

    // A snapshot of the calls so far, and the calls since the last Clear.
    std::vector<RecordedCall> Calls() const;
    // The (code, p1) pairs only, the common shape of an expectation.
    std::vector<std::pair<int32_t, int32_t>> Codes() const;
    void Clear();

    HostSettings& settings() { return settings_; }
    // Called on every callback, before it is recorded, with the effect as the callback sees it.
    // Set it before the effect is made; it runs on the calling thread.
    std::function<void(ZQEffect* effect, int32_t code, int32_t p1)> observer;
    int bracketDepth() const;

    // Held from the outermost HOST_BEGIN_CHANGE to its HOST_END_CHANGE, by the thread that sent
    // them. A test's host threads take it to keep Process out of Start, Stop and format changes.
    std::recursive_mutex processGate;

private:
    static int32_t WINAPI OnCall(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2);
    int32_t Record(int32_t code, int32_t p1, intptr_t p2);

    HostSettings settings_;
    mutable std::mutex mutex_;
    std::vector<RecordedCall> calls_;
    int depth_ = 0;
};

template <typename T>
const T& RecordedCall::As() const {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    return *reinterpret_cast<const T*>(record.data());
}
