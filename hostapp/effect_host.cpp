/*
 * Runs one effect on behalf of the program: it loads the effect, answers its callbacks, keeps a
 * catalogue of its properties, and feeds it blocks. Property calls and Process calls may come from
 * different threads, and a gate under gateMutex_ keeps them apart: ExclusiveCall closes it for a
 * whole call into the effect, and change brackets sent by the effect close it too. Callbacks only
 * note which values changed; the values are read after the effect's call returns. The catalogue,
 * announcements and errors are under stateMutex_, which is released before calls into the effect
 * because those may call back.
 */
#include "hostapp/effect_host.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// The host runs one effect; the callback finds its host here.
std::atomic<EffectHost*> activeHost{nullptr};

// Value bytes GetProperty may write for a declared property; the buffer is larger than the declared
// size by a margin, and zeroed, so that a text is always terminated inside it.
constexpr std::size_t VALUE_MARGIN = 16;
constexpr int32_t MAX_VALUE_SIZE = 1 << 16;

}  // namespace

// Keeps Process out for the duration of one call from the property thread into the effect: waits
// for a Process call in flight to return and holds the processing thread until the call is over.
class EffectHost::ExclusiveCall {
public:
    // Works in two stages. The first wait queues behind another exclusive call; raising the flag
    // then shuts out new Process calls, and the second wait lets the current one finish. Without
    // the flag in between, a steady stream of blocks could keep slipping in. It is not reentrant:
    // a second ExclusiveCall on the same thread would wait for itself.
    explicit ExclusiveCall(EffectHost& host) : host_(host) {
        std::unique_lock lock(host_.gateMutex_);
        host_.gateChanged_.wait(lock, [this] { return !host_.exclusiveCallActive_; });
        host_.exclusiveCallActive_ = true;
        host_.gateChanged_.wait(lock, [this] { return !host_.processInFlight_; });
    }
    ~ExclusiveCall() {
        {
            std::lock_guard lock(host_.gateMutex_);
            host_.exclusiveCallActive_ = false;
        }
        // Wakes everyone, since both the processing thread and other exclusive callers may be
        // waiting on this condition.
        host_.gateChanged_.notify_all();
    }
    ExclusiveCall(const ExclusiveCall&) = delete;
    ExclusiveCall& operator=(const ExclusiveCall&) = delete;

private:
    EffectHost& host_;
};

// Registering here lets callbacks sent during Create find the host. A host constructed later takes
// over the registration.
EffectHost::EffectHost(const StreamSettings& stream) : stream_(stream) { activeHost.store(this); }

// Does not destroy the effect: Destroy has to be called earlier, while callbacks can still reach
// this host. The compare and exchange clears the registration only if it is still this host's, so
// a newer host keeps its own.
EffectHost::~EffectHost() {
    EffectHost* self = this;
    activeHost.compare_exchange_strong(self, nullptr);
}

int32_t WINAPI EffectHost::Callback(ZQEffect* /*effect*/, int32_t code, int32_t p1, intptr_t p2) {
    EffectHost* host = activeHost.load();
    // With no host registered, a request is answered with 0.
    return host != nullptr ? host->HandleCallback(code, p1, p2) : 0;
}

// Takes stateMutex_ itself, so code that already holds that lock appends to errors_ directly, as
// the declaration case does.
void EffectHost::RecordError(const std::string& message) {
    std::lock_guard lock(stateMutex_);
    errors_.push_back(message);
}

int32_t EffectHost::HandleCallback(int32_t code, int32_t p1, intptr_t p2) {
    // The bracket watch: any callback made while a bracket is open must find no Process running.
    if (openBrackets_.load() > 0 && processRunning_.load()) {
        // The counters belong to gateMutex_, so the lock is needed although the two flags just
        // tested are atomic.
        std::lock_guard lock(gateMutex_);
        ++counters_.processInsideBracket;
    }
    switch (code) {
    case HOST_GET_STREAM_INFO:
        if (p1 == 0) return stream_.blockLength;
        if (p1 == 1) return stream_.sampleRate;
        return 0;
    // Answers with a code, not a bit count: 2 for 32-bit samples and 1 for 16-bit, the coding
    // FullScaleForSampleFormat expects.
    case HOST_GET_SAMPLE_FORMAT: return stream_.sampleFormatBits == 32 ? 2 : 1;
    case HOST_DECLARE_PROPERTY: {
        if (p2 == 0) {
            RecordError("HOST_DECLARE_PROPERTY without a record");
            return 0;
        }
        HostProperty property =
            CopyDeclaredProperty(*reinterpret_cast<const PropertyRecord*>(p2), p1);
        std::lock_guard lock(stateMutex_);
        // A declaration at the wrong time is recorded as an error but still enters the catalogue.
        if (!declaring_)
            errors_.push_back("HOST_DECLARE_PROPERTY outside DeclareProperties (property " +
                              std::to_string(property.index) + ")");
        if (!property.attributeProblem.empty())
            errors_.push_back("declaration of " + PropertyDisplayName(property) + ": " +
                              property.attributeProblem);
        // A state sent before its property was declared has been kept aside; it overrides the
        // enabled flag that came with the declaration.
        auto pending = statesBeforeDeclaration_.find(property.index);
        if (pending != statesBeforeDeclaration_.end()) property.enabled = pending->second;
        // Replacing an existing entry keeps each index in the catalogue once.
        if (HostProperty* existing = catalogue_.FindByIndex(property.index)) {
            *existing = std::move(property);
        } else {
            catalogue_.Add(std::move(property));
        }
        return 0;
    }
    case HOST_PROPERTY_CHANGED: {
        // Re-read once the effect's call has returned: the value is complete then.
        std::lock_guard lock(stateMutex_);
        // The count rises with every announcement, while the list holds an index once. Two
        // announcements of property 9 before a refresh give a count of 2 and a single read.
        ++announcementCounts_[p1];
        if (std::find(announced_.begin(), announced_.end(), p1) == announced_.end())
            announced_.push_back(p1);
        return 0;
    }
    case HOST_SET_PROPERTY_STATE: {
        if (p2 == 0) {
            RecordError("HOST_SET_PROPERTY_STATE without a record");
            return 0;
        }
        const auto* record = reinterpret_cast<const PropertyRecord*>(p2);
        std::lock_guard lock(stateMutex_);
        // The property is identified by the index inside the record; p1 is not used for this
        // request.
        if (HostProperty* property = catalogue_.FindByIndex(record->index)) {
            property->enabled = record->enabled != 0;
        } else {
            statesBeforeDeclaration_[record->index] = record->enabled != 0;
        }
        return 0;
    }
    case HOST_GET_PIN_FORMAT: {
        if (p2 == 0) return -1;
        std::lock_guard lock(stateMutex_);
        auto pin = pinFormats_.find(p1);
        // A pin whose format was never stored gives -1 and leaves the caller's record unwritten.
        if (pin == pinFormats_.end()) return -1;
        std::memcpy(reinterpret_cast<PinFormat*>(p2), &pin->second, sizeof(PinFormat));
        return 0;
    }
    case HOST_SET_PIN_FORMAT: {
        if (p2 == 0) return -1;
        std::lock_guard lock(stateMutex_);
        std::memcpy(&pinFormats_[p1], reinterpret_cast<const PinFormat*>(p2), sizeof(PinFormat));
        return 0;
    }
    case HOST_BEGIN_CHANGE: BeginChange(); return 0;
    case HOST_END_CHANGE: EndChange(); return 0;
    case HOST_FORWARD_2:
    case HOST_FORWARD_3:
    case HOST_FORWARD_129:
    case HOST_FORWARD_130:
        // This host gives the forwarded requests no meaning of its own.
        return 0;
    default: RecordError("unknown callback code " + std::to_string(code)); return 0;
    }
}

void EffectHost::BeginChange() {
    // Identifies the processing thread by the id that ProcessBlock stored. Returning before the
    // depth is raised means that no bracket is opened on this path.
    if (std::this_thread::get_id() == processingThread_.load()) {
        // Waiting here for Process to return would wait for ourselves.
        RecordError("HOST_BEGIN_CHANGE sent from inside Process");
        return;
    }
    std::unique_lock lock(gateMutex_);
    // The depth rises before the wait, so ProcessBlock admits no new block while the current one
    // finishes. Only the outermost bracket waits. During an ExclusiveCall no Process is in flight,
    // and the wait ends at once.
    if (bracketDepth_++ == 0) {
        ++counters_.outermostBrackets;
        if (running_) ++counters_.bracketsWhileRunning;
        // The change may free what a Process call in flight reads: let that call finish first.
        gateChanged_.wait(lock, [this] { return !processInFlight_; });
    }
    // Raised only after the wait, so callbacks from the Process call being waited for are not
    // counted as inside this bracket.
    openBrackets_.fetch_add(1);
}

void EffectHost::EndChange() {
    bool unmatched = false;
    {
        std::lock_guard lock(gateMutex_);
        if (bracketDepth_ == 0) {
            unmatched = true;
        } else {
            --bracketDepth_;
            openBrackets_.fetch_sub(1);
        }
    }
    // The error is recorded after gateMutex_ is released, so the two mutexes are not held
    // together.
    if (unmatched) {
        RecordError("HOST_END_CHANGE without a HOST_BEGIN_CHANGE");
    } else {
        gateChanged_.notify_all();
    }
}

// Called after an effect slot returns, when each bracket it opened should be closed. With two left
// open it takes both off the atomic count, sets the depth to 0, wakes the waiters and returns
// false.
bool EffectHost::CheckBalanced(const char* operation) {
    int leftOpen = 0;
    {
        std::lock_guard lock(gateMutex_);
        leftOpen = bracketDepth_;
        if (leftOpen > 0) {
            // Reported as the effect's error; the gate opens again so that the run can end.
            openBrackets_.fetch_sub(leftOpen);
            bracketDepth_ = 0;
        }
    }
    if (leftOpen == 0) return true;
    gateChanged_.notify_all();
    RecordError(std::string(operation) + " returned with " + std::to_string(leftOpen) +
                " HOST_BEGIN_CHANGE left without its HOST_END_CHANGE");
    return false;
}

bool EffectHost::Create(LoadEffectFunction loadEffect, HWND parentWindow) {
    // Remembered so that Destroy can tell whether it runs on the same thread.
    uiThread_ = std::this_thread::get_id();
    outOfMemory_ = false;
    try {
        // The effect passes an allocation that fails on to its host.
        effect_ = loadEffect(&EffectHost::Callback, 0, parentWindow);
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        effect_ = nullptr;
        // The exception may have cut the effect off between opening and closing a bracket, so the
        // gate is reset here as well.
        CheckBalanced("LoadEffect");
        return false;
    }
    if (effect_ == nullptr || effect_->table == nullptr) {
        effect_ = nullptr;
        RecordError("LoadEffect returned no effect");
        return false;
    }
    const bool balanced = CheckBalanced("LoadEffect");
    // The host keeps pin 0's format as the effect describes it; HOST_GET_PIN_FORMAT answers with it.
    PinFormat format{};
    // The format starts zeroed because a slot may return 0 without writing, as DefaultGetPinFormat
    // does. The slot is called before stateMutex_ is taken, so that it can call back.
    if (effect_->table->getPinFormat(effect_, 0, 0, &format) == 0) {
        std::lock_guard lock(stateMutex_);
        pinFormats_[0] = format;
    }
    // An unbalanced load returns false but keeps the effect, so Destroy is still needed then.
    return balanced;
}

void EffectHost::Destroy() {
    // Makes a second call, or one after a failed load, do nothing.
    if (effect_ == nullptr) return;
    if (std::this_thread::get_id() != uiThread_)
        RecordError("the effect is being destroyed on a thread other than the one that created it");
    // Flag value 1 sets the bit on which DefaultDestroy also releases the object's memory.
    effect_->table->destroy(effect_, 1);
    effect_ = nullptr;
}

HWND EffectHost::EffectWindow() const {
    return effect_ != nullptr ? effect_->table->getWindow(effect_) : nullptr;
}

std::string EffectHost::EffectName() const {
    if (effect_ == nullptr) return {};
    char name[64] = {};
    effect_->table->getEffectName(effect_, name);
    // At most 63 characters are taken, so the string ends within the buffer even if the name fills
    // it.
    return std::string(name, strnlen(name, sizeof name - 1));
}

void EffectHost::ReadValue(HostProperty& property) {
    // The effect gets at least 4 bytes plus the margin even for a declared size of 0 or less. A
    // size of 0 gives a buffer of 20 bytes and afterwards an empty value.
    const int32_t size = std::clamp<int32_t>(property.valueSize, 4, MAX_VALUE_SIZE);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(size) + VALUE_MARGIN, 0);
    effect_->table->getProperty(effect_, property.index, buffer.data());
    buffer.resize(static_cast<std::size_t>(std::max<int32_t>(property.valueSize, 0)));
    property.value = std::move(buffer);
}

std::vector<uint8_t> EffectHost::ReadIntoCatalogue(int32_t index) {
    HostProperty copy;
    {
        std::lock_guard lock(stateMutex_);
        const HostProperty* property = catalogue_.FindByIndex(index);
        if (property == nullptr) return {};  // announced but not declared: nothing to show
        copy = *property;
    }
    // GetProperty is called without the state lock: the effect may call back while it runs.
    ReadValue(copy);
    std::lock_guard lock(stateMutex_);
    // Looked up again because the lock was released during the read and the catalogue may have
    // changed; the old pointer could be stale.
    if (HostProperty* property = catalogue_.FindByIndex(index)) property->value = copy.value;
    return copy.value;
}

void EffectHost::RefreshAnnouncedValues() {
    std::vector<int32_t> indices;
    {
        std::lock_guard lock(stateMutex_);
        // Swapping empties the list before reading, so an announcement made during these reads
        // lands in the new list and waits for the next refresh.
        indices.swap(announced_);
    }
    for (int32_t index : indices) ReadIntoCatalogue(index);
}

bool EffectHost::Declare() {
    {
        ExclusiveCall exclusive(*this);
        {
            std::lock_guard lock(stateMutex_);
            catalogue_.Clear();
            declaring_ = true;
        }
        effect_->table->declareProperties(effect_);
        std::vector<int32_t> all;
        {
            // Every declared property is queued as if announced, without repeating those already
            // waiting, so the refresh below fills in all the initial values.
            std::lock_guard lock(stateMutex_);
            declaring_ = false;
            for (const HostProperty& property : catalogue_.All()) all.push_back(property.index);
            for (int32_t index : all)
                if (std::find(announced_.begin(), announced_.end(), index) == announced_.end())
                    announced_.push_back(index);
        }
        RefreshAnnouncedValues();
    }
    // Comes after the values are read, so a bracket left open by getProperty is noticed too.
    return CheckBalanced("DeclareProperties");
}

bool EffectHost::SetProperty(int32_t index, const std::vector<uint8_t>& bytes) {
    {
        ExclusiveCall exclusive(*this);
        // The effect reads at most the declared size; a few spare zero bytes guard a short value.
        std::vector<uint8_t> value(bytes);
        value.resize(bytes.size() + VALUE_MARGIN, 0);
        const std::string operation = "SetProperty(" + std::to_string(index) + ")";
        try {
            effect_->table->setProperty(effect_, index, value.data(), 0);
        } catch (...) {
            // An allocation that failed inside the effect: the gate opens again so that the
            // processing thread can end, and the caller reports it.
            CheckBalanced(operation.c_str());
            throw;
        }
        // On an unbalanced call the announced values are not read; they stay queued for the next
        // refresh.
        if (!CheckBalanced(operation.c_str())) return false;
        RefreshAnnouncedValues();
    }
    return true;
}

std::vector<uint8_t> EffectHost::ReadBack(int32_t index) {
    ExclusiveCall exclusive(*this);
    return ReadIntoCatalogue(index);
}

PropertyCatalogue EffectHost::ReadEveryValue() {
    ExclusiveCall exclusive(*this);
    std::vector<int32_t> indices;
    {
        std::lock_guard lock(stateMutex_);
        for (const HostProperty& property : catalogue_.All()) indices.push_back(property.index);
    }
    // Works from a copied list of indices, since ReadIntoCatalogue takes stateMutex_ itself for
    // each one.
    for (int32_t index : indices) ReadIntoCatalogue(index);
    return Catalogue();
}

bool EffectHost::Start() {
    ExclusiveCall exclusive(*this);
    effect_->table->start(effect_);
    const bool balanced = CheckBalanced("Start");
    RefreshAnnouncedValues();
    std::lock_guard lock(gateMutex_);
    // Set after the start slot has returned, so brackets opened inside it are not counted as
    // brackets while running. Stop clears the flag before its slot for the same reason.
    running_ = true;
    return balanced;
}

bool EffectHost::Stop() {
    ExclusiveCall exclusive(*this);
    {
        std::lock_guard lock(gateMutex_);
        running_ = false;
    }
    effect_->table->stop(effect_);
    const bool balanced = CheckBalanced("Stop");
    RefreshAnnouncedValues();
    return balanced;
}

// Passes one block through the gate and returns the seconds the effect spent on it. The order is
// fixed: wait for the gate, mark the call in flight, call the effect, clear the mark, wake the
// waiters.
double EffectHost::ProcessBlock(const double* block) {
    // Stored before the call so that BeginChange can recognise a bracket sent from inside it.
    processingThread_.store(std::this_thread::get_id());
    {
        std::unique_lock lock(gateMutex_);
        auto open = [this] { return bracketDepth_ == 0 && !exclusiveCallActive_; };
        if (!open()) {
            // Counts blocks that found the gate closed, once per block however often the wait
            // wakes.
            ++counters_.processWaits;
            gateChanged_.wait(lock, open);
        }
        // Set under the same lock as the gate test, so a bracket or exclusive call starting now
        // either closes the gate first or sees this call in flight.
        processInFlight_ = true;
        ++counters_.processCalls;
    }
    processRunning_.store(true);
    const bool insideBracket = openBrackets_.load() > 0;

    // Builds the nested pointers the slot expects: inputs[0][0] is the block. Both arrays live on
    // this stack frame and are valid only during the call.
    const double* pinInputs[1] = {block};
    const double* const* inputs[1] = {pinInputs};
    // The clock starts after the gate, so time spent waiting for property changes is not part of
    // the result.
    const auto begin = std::chrono::steady_clock::now();
    effect_->table->process(effect_, inputs, 0, 0);
    const auto end = std::chrono::steady_clock::now();

    processRunning_.store(false);
    {
        std::lock_guard lock(gateMutex_);
        processInFlight_ = false;
        if (insideBracket) ++counters_.processInsideBracket;
    }
    gateChanged_.notify_all();
    return std::chrono::duration<double>(end - begin).count();
}

// Returns a copy, which the caller can read without the lock but which does not follow later
// changes.
PropertyCatalogue EffectHost::Catalogue() const {
    std::lock_guard lock(stateMutex_);
    return catalogue_;
}

bool EffectHost::IsEditable(int32_t index) const {
    std::lock_guard lock(stateMutex_);
    const HostProperty* property = catalogue_.FindByIndex(index);
    // An index that was never declared counts as not editable.
    return property != nullptr && property->enabled;
}

BracketCounters EffectHost::Counters() const {
    // The counters are guarded by the gate's mutex, unlike the errors and announcement counts,
    // which use stateMutex_.
    std::lock_guard lock(gateMutex_);
    return counters_;
}

std::vector<std::string> EffectHost::Errors() const {
    std::lock_guard lock(stateMutex_);
    return errors_;
}

long EffectHost::AnnouncementCount(int32_t index) const {
    std::lock_guard lock(stateMutex_);
    auto it = announcementCounts_.find(index);
    // Looks up without inserting, so asking about an index never announced gives 0 and leaves the
    // map unchanged.
    return it != announcementCounts_.end() ? it->second : 0;
}
