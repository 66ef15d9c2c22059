/*
 * Answers the plug-in's callbacks from the settings and logs each call with a copy of the data
 * behind its pointer. A call enters through the static OnCall, which looks up the active host,
 * runs the observer and passes the call to Record. Record copies the data and works out the
 * answer, then updates the bracket depth and appends the call under mutex_. processGate is a
 * separate lock, taken and released only after mutex_ has been let go.
 */
#include "tests/host/recording_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "tests/host/effect_fixture.h"

namespace {

std::atomic<RecordingHost*> activeHost{nullptr};

std::vector<uint8_t> CopyBytes(const void* source, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

RecordingHost::RecordingHost(HostSettings settings) : settings_(settings) {
    // A real host only ever sees an attached library: its dialog and icon resources registered.
    AttachTestModule();
    RecordingHost* expected = nullptr;
    // The exchange succeeds only while no host is registered. A second host fails the test, and
    // callbacks keep going to the first one.
    if (!activeHost.compare_exchange_strong(expected, this)) {
        ADD_FAILURE() << "a second RecordingHost while another one is active";
    }
}

RecordingHost::~RecordingHost() {
    EXPECT_EQ(depth_, 0) << "the effect left a HOST_BEGIN_CHANGE bracket open";
    RecordingHost* expected = this;
    // Clears the pointer only if it still names this host, so a second host that was turned away
    // does not unregister the first when it goes.
    activeHost.compare_exchange_strong(expected, nullptr);
}

HostCallback RecordingHost::Callback() { return &RecordingHost::OnCall; }

int32_t WINAPI RecordingHost::OnCall(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2) {
    RecordingHost* host = activeHost.load();
    if (host == nullptr) {
        ADD_FAILURE() << "host callback with code " << code << " but no RecordingHost is active";
        return 0;
    }
    // The observer runs without mutex_ held, so it may call Calls or Codes; the current call is
    // not in them yet.
    if (host->observer) host->observer(effect, code, p1);
    return host->Record(code, p1, p2);
}

int32_t RecordingHost::Record(int32_t code, int32_t p1, intptr_t p2) {
    RecordedCall call;
    call.code = code;
    call.p1 = p1;
    call.p2 = p2;
    int32_t result = 0;
    const void* pointer = reinterpret_cast<const void*>(p2);

    switch (code) {
    case HOST_GET_PIN_FORMAT:
        // The copy comes before the answer is written over the record, so it shows what the effect
        // passed in.
        call.record = CopyBytes(pointer, sizeof(PinFormat));
        std::memcpy(reinterpret_cast<void*>(p2), &settings_.pinFormat, sizeof(PinFormat));
        break;
    case HOST_SET_PIN_FORMAT: call.record = CopyBytes(pointer, sizeof(PinFormat)); break;
    case HOST_SET_PROPERTY_STATE: call.record = CopyBytes(pointer, sizeof(PropertyRecord)); break;
    case HOST_DECLARE_PROPERTY: {
        call.record = CopyBytes(pointer, sizeof(PropertyRecord));
        const auto* property = static_cast<const PropertyRecord*>(pointer);
        if (property->attribute != nullptr) {
            // The size of an attribute block depends on its kind, the first of the two integers
            // read here. A kind not listed below is copied as these 8 bytes only.
            int32_t header[2];
            std::memcpy(header, property->attribute, sizeof(header));
            const int32_t kind = header[0];
            std::size_t size = sizeof(header);
            if (kind == ATTRIBUTE_LIMITS) size = sizeof(LimitsBlock);
            if (kind == ATTRIBUTE_CHOICES) size = sizeof(ChoiceList);
            if (kind == ATTRIBUTE_BOOL_LABELS) size = sizeof(BoolLabels);
            call.attribute = CopyBytes(property->attribute, size);
            if (kind == ATTRIBUTE_CHOICES) {
                const auto* list = static_cast<const ChoiceList*>(property->attribute);
                // The items lie outside the ChoiceList, and the pointer in its copy may be stale
                // once the call returns, so they are copied separately.
                if (list->count > 0 && list->items != nullptr) {
                    call.choiceItems = CopyBytes(
                        list->items, sizeof(ChoiceItem) * static_cast<std::size_t>(list->count));
                }
            }
        }
        break;
    }
    case HOST_GET_STREAM_INFO:
        // Any p1 other than 0 is answered with the sample rate.
        result = p1 == 0 ? settings_.blockLength : settings_.sampleRate;
        break;
    case HOST_GET_SAMPLE_FORMAT: result = settings_.sampleFormat; break;
    case HOST_FORWARD_2:
    case HOST_FORWARD_3:
    case HOST_FORWARD_129:
    case HOST_FORWARD_130: result = settings_.forwardResult; break;
    default: break;
    }

    bool openGate = false;
    bool closeGate = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the depth changes: an outermost HOST_BEGIN_CHANGE records 0 and its
        // matching HOST_END_CHANGE records 1.
        call.bracketDepth = depth_;
        if (code == HOST_BEGIN_CHANGE) {
            // Only the outermost pair works the gate. Begin, begin, end, end takes the depth
            // through 1, 2, 1, 0, locking at the first call and unlocking at the last.
            openGate = depth_ == 0;
            ++depth_;
        } else if (code == HOST_END_CHANGE) {
            if (depth_ == 0) {
                ADD_FAILURE() << "HOST_END_CHANGE without a HOST_BEGIN_CHANGE";
            } else {
                --depth_;
                closeGate = depth_ == 0;
            }
        }
        calls_.push_back(std::move(call));
    }
    // Waiting for the gate with mutex_ held could deadlock: a processing thread that owns the gate
    // may itself be in a callback that needs mutex_.
    if (openGate) processGate.lock();
    if (closeGate) processGate.unlock();
    return result;
}

std::vector<RecordedCall> RecordingHost::Calls() const {
    // The log is copied under the lock, so a test can walk the result while other threads go on
    // recording.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::pair<int32_t, int32_t>> RecordingHost::Codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int32_t, int32_t>> codes;
    codes.reserve(calls_.size());
    for (const RecordedCall& call : calls_) codes.emplace_back(call.code, call.p1);
    return codes;
}

void RecordingHost::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

int RecordingHost::bracketDepth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_;
}
