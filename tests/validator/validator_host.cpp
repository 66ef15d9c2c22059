/*
 * Turns each host operation into a job for one of three role threads, waits for it and then checks
 * that the effect closed its brackets. While a job runs, the effect may call back; OnCallback
 * forwards to the active host, whose Answer supplies the settings, records declarations and opens
 * or closes brackets. The recursive process gate and the bracket depth link the threads: blocks
 * run under the gate, and the outermost bracket holds it. Create must come before any call that
 * uses the effect, and a loop begun by StartProcessing must be told to end before WaitProcessing
 * can return.
 */
#include "tests/validator/validator_host.h"

#include <cstring>
#include <stdexcept>

#include "platform/win32/windows.h"

namespace {

// The callback carries no user data: the one host of the process answers it.
ValidatorHost* activeHost = nullptr;

}  // namespace

// ---- RoleThread ----

RoleThread::RoleThread(bool pumpsMessages) : pumpsMessages_(pumpsMessages) {
    // The thread is the last member of the class, so the mutex, the condition and the queue exist
    // before Loop touches them.
    thread_ = std::thread([this] { Loop(); });
}

// Jobs that are still queued run before the thread ends, because Loop looks at the queue before
// the quit flag.
RoleThread::~RoleThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RoleThread::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        // Counted when queued, not when begun, so that Wait also covers jobs the thread has not
        // yet picked up.
        ++busy_;
    }
    changed_.notify_all();
}

// Waits until the thread has no job left, including those queued by others. Called from a job on
// the same thread it would never return, since that job is itself counted.
void RoleThread::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return busy_ == 0; });
}

// Because it returns after the job has finished, jobs may capture the caller's locals by
// reference.
void RoleThread::Run(const std::function<void()>& job) {
    Start(job);
    Wait();
}

// Each round takes at most one job, runs it unlocked and then, on the UI role, serves messages.
void RoleThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (pumpsMessages_) {
                // Wake at least every millisecond to serve the window messages.
                changed_.wait_for(lock, std::chrono::milliseconds(1),
                                  [this] { return quit_ || !jobs_.empty(); });
            } else {
                changed_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            }
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.erase(jobs_.begin());
            } else if (quit_) {
                return;
            }
        }
        // Empty when the wait timed out without work. The job runs without the mutex, so other
        // threads can queue more meanwhile.
        if (job) {
            job();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --busy_;
            }
            changed_.notify_all();
        }
        if (pumpsMessages_) {
            // Bounds the pumping, so that a steady stream of messages cannot keep queued jobs
            // waiting.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            MSG message;
            while (std::chrono::steady_clock::now() < deadline &&
                   PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    }
}

// ---- ValidatorHost ----

ValidatorHost::ValidatorHost(const std::string& libraryPath) {
    std::string error;
    // On failure the constructor throws before the host is made active, and the role threads are
    // joined as the members are destroyed.
    if (!library_.Open(libraryPath, error)) {
        throw std::runtime_error(error);
    }
    activeHost = this;
}

// A remaining effect is destroyed while the host can still answer its callbacks; after that,
// callbacks get 0.
ValidatorHost::~ValidatorHost() {
    if (effect_ != nullptr) {
        Destroy();
    }
    activeHost = nullptr;
}

int32_t WINAPI ValidatorHost::OnCallback(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2) {
    (void)effect;
    return activeHost != nullptr ? activeHost->Answer(code, p1, p2) : 0;
}

int32_t ValidatorHost::Answer(int32_t code, int32_t p1, intptr_t p2) {
    switch (code) {
    // Selector 0 asks for the block length, any other value for the sample rate.
    case HOST_GET_STREAM_INFO: return p1 == 0 ? blockLength.load() : sampleRate.load();
    case HOST_GET_SAMPLE_FORMAT: return sampleFormat.load();
    case HOST_DECLARE_PROPERTY: Declare(reinterpret_cast<const PropertyRecord*>(p2)); return 0;
    case HOST_BEGIN_CHANGE:
        // The outermost BEGIN takes the gate and so waits for a running block; inner ones just
        // count. BEGIN, BEGIN, END, END takes the depth through 1, 2, 1, 0, locking at the first
        // and unlocking at the last. The gate is locked before the count rises and released after
        // it falls, so a block that holds the gate should see depth 0.
        if (bracketDepth_.load() == 0) {
            processGate_.lock();
        }
        if (++bracketDepth_ > 3) {
            AddFailure("reconfiguration bracket nested deeper than three");
        }
        return 0;
    case HOST_END_CHANGE:
        // Tested before the decrement, so the depth cannot go negative and a gate that was not
        // taken is not unlocked.
        if (bracketDepth_.load() == 0) {
            AddFailure("HOST_END_CHANGE without its HOST_BEGIN_CHANGE");
            return 0;
        }
        if (--bracketDepth_ == 0) {
            processGate_.unlock();
        }
        return 0;
    case HOST_GET_PIN_FORMAT:
    case HOST_SET_PIN_FORMAT:
        if (p2 == 0) {
            AddFailure("pin format code without its record");
        }
        return 0;
    case HOST_PROPERTY_CHANGED:
    case HOST_SET_PROPERTY_STATE:
    case HOST_FORWARD_2:
    case HOST_FORWARD_3:
    case HOST_FORWARD_129:
    case HOST_FORWARD_130: return 0;
    // A code that is not listed above counts as a protocol fault, so a new host code needs a case
    // here.
    default: AddFailure("unknown host code " + std::to_string(code)); return 0;
    }
}

// Copies what the validator needs, so nothing refers to the effect's record after the callback
// returns.
void ValidatorHost::Declare(const PropertyRecord* record) {
    if (record == nullptr) {
        AddFailure("HOST_DECLARE_PROPERTY without its record");
        return;
    }
    DeclaredProperty property;
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read correctly.
    property.name.assign(record->name, strnlen(record->name, sizeof record->name));
    property.index = record->index;
    property.type = record->type;
    property.valueSize = record->valueSize;
    property.enabled = record->enabled;
    if (record->attribute != nullptr) {
        // The attribute block is untyped; its leading integer tells which structure it is. Other
        // kinds leave the property without limits or choices.
        int32_t kind = 0;
        std::memcpy(&kind, record->attribute, sizeof kind);
        if (kind == ATTRIBUTE_LIMITS) {
            const auto* limits = static_cast<const LimitsBlock*>(record->attribute);
            property.hasLimits = true;
            property.lower = limits->lower;
            property.upper = limits->upper;
        } else if (kind == ATTRIBUTE_CHOICES) {
            const auto* choices = static_cast<const ChoiceList*>(record->attribute);
            for (int32_t i = 0; i < choices->count; ++i) {
                property.choiceValues.push_back(*choices->items[i].value);
            }
        }
    }
    declared_.push_back(property);
}

// Locked because failures come from the role threads, through the callback, as well as from the
// caller's thread.
void ValidatorHost::AddFailure(const std::string& failure) {
    std::lock_guard<std::mutex> lock(failuresMutex_);
    failures_.push_back(failure);
}

std::vector<std::string> ValidatorHost::TakeFailures() {
    std::lock_guard<std::mutex> lock(failuresMutex_);
    std::vector<std::string> taken;
    // The swap empties the list, so each failure is handed out once.
    taken.swap(failures_);
    return taken;
}

void ValidatorHost::ExpectBracketsClosed(const char* afterCall) {
    int depth = bracketDepth_.load();
    if (depth != 0) {
        AddFailure(std::string(afterCall) + " returned with " + std::to_string(depth) +
                   " reconfiguration bracket(s) open");
        while (bracketDepth_.load() > 0) {
            if (--bracketDepth_ == 0) {
                processGate_.unlock();
            }
        }
    }
}

void ValidatorHost::Create() {
    // Windows made during this call belong to the UI thread, the one that pumps messages.
    // Callbacks may arrive before effect_ is set; Answer does not use it.
    ui_.Run([this] { effect_ = library_.loadEffect()(&ValidatorHost::OnCallback, 7, nullptr); });
    ExpectBracketsClosed("LoadEffect");
}

void ValidatorHost::Destroy() {
    ZQEffect* effect = effect_;
    // Cleared first, so effect() is already null while the destructor runs; the job works on its
    // own copy.
    effect_ = nullptr;
    ui_.Run([this, effect] {
        std::lock_guard<std::recursive_mutex> gate(processGate_);
        effect->table->destroy(effect, 1);
    });
    ExpectBracketsClosed("the destructor");
    declared_.clear();
}

// Holds the gate for the whole call, which keeps blocks out. The gate has to be recursive, since
// the effect may open a bracket on this same thread during the call.
void ValidatorHost::GatedProperty(const std::function<void()>& job) {
    property_.Run([this, &job] {
        std::lock_guard<std::recursive_mutex> gate(processGate_);
        job();
    });
}

void ValidatorHost::DeclareProperties() {
    // A repeated declaration replaces the list; the callback refills it during the call below.
    declared_.clear();
    property_.Run([this] { effect_->table->declareProperties(effect_); });
    ExpectBracketsClosed("DeclareProperties");
}

// Does not take the gate: blocks may run alongside, and the effect keeps them out by opening a
// bracket itself. The value must stay valid until the return.
void ValidatorHost::SetProperty(int32_t index, const void* value) {
    property_.Run([this, index, value] { effect_->table->setProperty(effect_, index, value, 0); });
    ExpectBracketsClosed("SetProperty");
}

int32_t ValidatorHost::GetProperty(int32_t index, void* buffer) {
    int32_t result = 0;
    property_.Run([this, index, buffer, &result] {
        result = effect_->table->getProperty(effect_, index, buffer);
    });
    ExpectBracketsClosed("GetProperty");
    return result;
}

void ValidatorHost::Start() {
    GatedProperty([this] { effect_->table->start(effect_); });
    ExpectBracketsClosed("Start");
}

void ValidatorHost::Stop() {
    GatedProperty([this] { effect_->table->stop(effect_); });
    ExpectBracketsClosed("Stop");
}

void ValidatorHost::SetSampleRate(int32_t rate) {
    // Stored before the call, so that an effect asking for the stream info from inside it already
    // gets the new rate.
    sampleRate = rate;
    GatedProperty([this, rate] { effect_->table->setSampleRate(effect_, rate, 0); });
    ExpectBracketsClosed("SetSampleRate");
}

void ValidatorHost::SetBlockLength(int32_t length) {
    // Stored first for the same reason as the sample rate.
    blockLength = length;
    GatedProperty([this, length] { effect_->table->setBlockLength(effect_, length, 0); });
    ExpectBracketsClosed("SetBlockLength");
}

void ValidatorHost::Process(const double* block) {
    processing_thread_.Run([this, block] {
        std::lock_guard<std::recursive_mutex> gate(processGate_);
        if (bracketDepth_.load() != 0) {
            ++processInsideBracket_;
        }
        // The effect receives pins, then channels, then samples: here one pin with one channel.
        const double* channel[1] = {block};
        const double* const* pins[1] = {channel};
        effect_->table->process(effect_, pins, 0, 0);
        ++processCalls_;
    });
}

// Returns at once. The block and the flag are used by the thread until the loop ends, so both must
// outlive it: clear keepGoing, then call WaitProcessing.
void ValidatorHost::StartProcessing(const double* block, std::atomic<bool>& keepGoing) {
    processing_thread_.Start([this, block, &keepGoing] {
        const double* channel[1] = {block};
        const double* const* pins[1] = {channel};
        while (keepGoing.load()) {
            {
                // Taken anew for each block and released before the pause, which gives a waiting
                // bracket its chance.
                std::lock_guard<std::recursive_mutex> gate(processGate_);
                if (bracketDepth_.load() != 0) {
                    ++processInsideBracket_;
                }
                effect_->table->process(effect_, pins, 0, 0);
                ++processCalls_;
            }
            // Blocks arrive paced, as from an audio device; an unpaced loop would keep the gate
            // from the property thread's reconfigurations for ever.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
}

void ValidatorHost::WaitProcessing() { processing_thread_.Wait(); }

void ValidatorHost::PumpMessages() {
    ui_.Run([] {
        // While blocks run, refreshes can arrive as fast as they are drawn: pump for a bounded
        // time rather than until the queue is empty.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        MSG message;
        // The deadline is checked between messages, so a slow handler can run past it.
        while (std::chrono::steady_clock::now() < deadline &&
               PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    });
}
