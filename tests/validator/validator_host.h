#pragma once

// The validator's host: loads the effect library through its two exports, answers the callback as
// the host does, and runs every call on the thread of its role: the UI thread (LoadEffect, the
// destructor and the message loop of the effect's windows), the property thread (declarations,
// properties, Start, Stop, format changes) and the processing thread (Process). The outermost
// HOST_BEGIN_CHANGE ... HOST_END_CHANGE bracket holds the process gate, so Process never runs inside
// a reconfiguration; Start, Stop, the format changes and the destructor take the gate too.
//
// Protocol faults of the effect (an END without its BEGIN, a bracket deeper than three, a bracket
// left open when a call returns) are collected as failures, never thrown.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/effect_interface.h"
#include "hostapp/effect_library.h"

// A thread that runs the jobs handed to it, one at a time, in order. The UI role also pumps its
// message queue between jobs.
class RoleThread {
public:
    explicit RoleThread(bool pumpsMessages);
    ~RoleThread();
    RoleThread(const RoleThread&) = delete;
    RoleThread& operator=(const RoleThread&) = delete;

    // Runs job on this thread and waits for it.
    void Run(const std::function<void()>& job);
    // Starts job on this thread without waiting; Wait() waits for every started job.
    void Start(std::function<void()> job);
    void Wait();

private:
    void Loop();

    bool pumpsMessages_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> jobs_;
    int busy_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

// One declared property as the host keeps it.
struct DeclaredProperty {
    std::string name;
    int32_t index = 0;
    int32_t type = 0;
    int32_t valueSize = 0;
    int32_t enabled = 0;
    bool hasLimits = false;
    double lower = 0.0;
    double upper = 0.0;
    std::vector<int32_t> choiceValues;
};

class ValidatorHost {
public:
    // Loads the library; throws std::runtime_error when it or one of its entries is missing.
    explicit ValidatorHost(const std::string& libraryPath);
    ~ValidatorHost();
    ValidatorHost(const ValidatorHost&) = delete;
    ValidatorHost& operator=(const ValidatorHost&) = delete;

    // Host settings answered through the callback.
    std::atomic<int32_t> blockLength{256};
    std::atomic<int32_t> sampleRate{48000};
    std::atomic<int32_t> sampleFormat{1};

    ZQEffect* effect() const { return effect_; }
    const std::vector<DeclaredProperty>& declared() const { return declared_; }

    // The life cycle, each on its role's thread.
    void Create();
    void Destroy();
    void DeclareProperties();
    void SetProperty(int32_t index, const void* value);
    int32_t GetProperty(int32_t index, void* buffer);
    void Start();
    void Stop();
    void SetSampleRate(int32_t rate);
    void SetBlockLength(int32_t length);
    // One Process call on the processing thread, kept out of every bracket by the gate.
    void Process(const double* block);
    // Starts Process calls of block on the processing thread until StopProcessing.
    void StartProcessing(const double* block, std::atomic<bool>& keepGoing);
    void WaitProcessing();
    // Lets the UI thread handle every message that is waiting.
    void PumpMessages();
    // Calls job on the UI thread (for reading window state the UI thread owns).
    void OnUiThread(const std::function<void()>& job) { ui_.Run(job); }

    // What the library's ZQVELTDefProps reports.
    EffectLibrary::Description Describe() const { return library_.Describe(); }

    // Protocol failures seen so far; Clear empties the list.
    std::vector<std::string> TakeFailures();
    void AddFailure(const std::string& failure);
    // Checks that no bracket is open; adds a failure naming what returned otherwise.
    void ExpectBracketsClosed(const char* afterCall);

    long processCalls() const { return processCalls_.load(); }
    long processInsideBracket() const { return processInsideBracket_.load(); }

private:
    static int32_t WINAPI OnCallback(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2);
    int32_t Answer(int32_t code, int32_t p1, intptr_t p2);
    void Declare(const PropertyRecord* record);
    void GatedProperty(const std::function<void()>& job);

    EffectLibrary library_;
    ZQEffect* effect_ = nullptr;
    std::vector<DeclaredProperty> declared_;

    std::mutex failuresMutex_;
    std::vector<std::string> failures_;

    std::recursive_mutex processGate_;  // held by Process, and from the outermost BEGIN to its END
    std::atomic<int> bracketDepth_{0};
    std::atomic<bool> processing_{false};
    std::atomic<long> processCalls_{0};
    std::atomic<long> processInsideBracket_{0};

    RoleThread ui_{true};
    RoleThread property_{false};
    RoleThread processing_thread_{false};
};
