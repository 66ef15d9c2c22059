#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/effect_interface.h"
#include "hostapp/property_catalogue.h"

// The host side of the effect protocol: answers every callback code, keeps its own copy of the
// declared properties with their states and values, keeps the pin formats, and enforces the
// reconfiguration bracket. The effect is reached only through its table.
//
// Threads: the UI thread creates and destroys the effect; the property thread declares, reads and
// sets properties and calls Start and Stop; the processing thread calls Process through
// ProcessBlock. Process is kept out while the property thread is inside one of its calls into the
// effect and from the outermost HOST_BEGIN_CHANGE to its HOST_END_CHANGE, whichever thread sends
// it. An unbalanced bracket is recorded as an error of the effect.

struct StreamSettings {
    int blockLength = 2048;
    int sampleRate = 48000;
    int sampleFormatBits = 16;
};

// What the host saw of the bracket protocol.
struct BracketCounters {
    long outermostBrackets = 0;     // outermost HOST_BEGIN_CHANGE calls in all
    long bracketsWhileRunning = 0;  // of these, between Start and Stop
    long processCalls = 0;
    long processInsideBracket = 0;  // Process running while a bracket was open: must stay 0
    long processWaits = 0;          // Process calls that had to wait for a change to finish
};

class EffectHost {
public:
    explicit EffectHost(const StreamSettings& stream);
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    // [ui-thread] LoadEffect with the host's callback; keeps pin 0's format. False when the entry
    // returned no effect or left a bracket open (see Errors()), or ran out of memory: an allocation
    // that failed inside it is not the end of the host, and OutOfMemory() tells it apart.
    bool Create(LoadEffectFunction loadEffect, HWND parentWindow);
    bool OutOfMemory() const { return outOfMemory_; }
    // [ui-thread] Destroys the effect (slot 0 with the free flag) on the thread that created it.
    void Destroy();

    ZQEffect* effect() const { return effect_; }
    HWND EffectWindow() const;
    std::string EffectName() const;

    // [property-thread] DeclareProperties, then reads every declared value.
    bool Declare();
    // [property-thread] SetProperty with bytes parsed for the property's type.
    bool SetProperty(int32_t index, const std::vector<uint8_t>& bytes);
    // [property-thread] GetProperty now, whether or not the effect announced a change; the
    // catalogue keeps the value. Returns the valueSize bytes read.
    std::vector<uint8_t> ReadBack(int32_t index);
    // [property-thread] GetProperty of every declared property in one call's exclusion, announced
    // or not; returns the catalogue with the values read.
    PropertyCatalogue ReadEveryValue();
    bool Start();
    bool Stop();

    // A copy of the catalogue as it stands (states and values as last announced and read).
    PropertyCatalogue Catalogue() const;
    bool IsEditable(int32_t index) const;

    // [processing-thread] One Process call on a block of blockLength samples, after waiting for
    // any change in progress. Returns the seconds the call took. Allocates nothing.
    double ProcessBlock(const double* block);

    BracketCounters Counters() const;
    // Errors of the effect seen so far (unbalanced brackets, calls from the wrong thread, ...).
    std::vector<std::string> Errors() const;
    long AnnouncementCount(int32_t index) const;

    // The callback handed to LoadEffect; finds the host through the one active instance.
    static int32_t WINAPI Callback(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2);

private:
    int32_t HandleCallback(int32_t code, int32_t p1, intptr_t p2);
    void BeginChange();
    void EndChange();
    // Keeps Process out for one call of the property thread into the effect.
    class ExclusiveCall;
    // After a call into the effect: the bracket must be closed again.
    bool CheckBalanced(const char* operation);
    // Reads the properties announced since the last call through GetProperty.
    void RefreshAnnouncedValues();
    // GetProperty of one declared property into the catalogue; its bytes, or none when undeclared.
    std::vector<uint8_t> ReadIntoCatalogue(int32_t index);
    void ReadValue(HostProperty& property);
    void RecordError(const std::string& message);

    StreamSettings stream_;
    ZQEffect* effect_ = nullptr;
    std::thread::id uiThread_;
    bool outOfMemory_ = false;  // LoadEffect ran out of memory
    std::atomic<std::thread::id> processingThread_{};

    // Gate between the property thread (or any bracket) and the processing thread.
    mutable std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    int bracketDepth_ = 0;
    bool exclusiveCallActive_ = false;
    bool processInFlight_ = false;
    bool running_ = false;
    // Independent watch of the bracket rule: set and read without the gate's lock, so that a fault
    // of the gate shows in the counters.
    std::atomic<int> openBrackets_{0};
    std::atomic<bool> processRunning_{false};

    // Catalogue, states, values, pin formats and errors.
    mutable std::mutex stateMutex_;
    PropertyCatalogue catalogue_;
    bool declaring_ = false;
    std::vector<int32_t> announced_;  // indices announced and not yet re-read
    std::map<int32_t, long> announcementCounts_;
    std::map<int32_t, bool> statesBeforeDeclaration_;
    std::map<int32_t, PinFormat> pinFormats_;
    std::vector<std::string> errors_;
    BracketCounters counters_;
};
