// Property changes through the recording host: for each case the settings before, the call, the
// host calls it makes, the settings after, and the work buffers, which must be exactly those of the
// current estimator with the sizes of the current M, K, n and N.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph_window.h"
#include "host/plugin.h"
#include "host/property_setters.h"
#include "host/property_table.h"
#include "tests/host/recording_host.h"

// ---- Allocation registry ----
// Every operator new of this program records the requested size of its block in a fixed table, so
// a test can read back how large each work buffer is, and counts the live blocks. The blocks
// themselves are plain malloc blocks, so a block that crosses to another library's allocator is
// still released correctly.

namespace {

// One slot of the table. A null block marks a free slot, which is what ends a probe in Find and
// Insert, so a null pointer must never be stored. The size is the one the caller asked for, which
// may be 0.
struct BlockEntry {
    const void* block;
    std::size_t size;
};

// Open-addressing hash table with linear probing. Its storage lies inside the object, because a
// container that used operator new would call back into Insert. The members have constant
// initialisers, so allocations made by other static initialisers are recorded too, and there is no
// destructor to run, so blocks released late at program exit still find a working table.
class BlockTable {
public:
    // The block must be non-null and not yet present, since the probe looks only for a free slot
    // and does not compare addresses. Callers meet this by passing what malloc has just returned
    // and by erasing a block before it is freed.
    void Insert(const void* block, std::size_t size) {
        Guard guard(busy_);
        // At most 131072 of the 262144 slots are filled. The free half keeps probes short and
        // guarantees the null slot on which the loops here and in Find end. A block left out reads
        // back as size -1 and is not part of Count.
        if (count_ >= CAPACITY / 2) return;  // full enough: this block stays unknown
        std::size_t slot = Home(block);
        while (entries_[slot].block != nullptr) slot = (slot + 1) & MASK;
        entries_[slot] = {block, size};
        ++count_;
    }

    // A block that Insert left out is not found and changes nothing, so the count stays in step
    // with the filled slots.
    void Erase(const void* block) {
        Guard guard(busy_);
        std::size_t hole = Find(block);
        if (hole == NOT_FOUND) return;
        // Backward-shift deletion keeps every probe sequence unbroken.
        for (std::size_t next = (hole + 1) & MASK; entries_[next].block != nullptr;
             next = (next + 1) & MASK) {
            const std::size_t home = Home(entries_[next].block);
            // An entry may stay when its home lies after the hole, up to its own slot, going round
            // the end of the table. With hole 5 and next 7, home 6 stays, while homes 5 and 3 move
            // into the hole, as their probes would stop there. With hole 262143 and next 1 the
            // second form applies: home 0 stays and home 262143 moves.
            const bool stays =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            // The moved entry leaves its own slot as the new hole, and the scan goes on from there
            // until it meets a free slot.
            entries_[hole] = entries_[next];
            hole = next;
        }
        // Only the last hole is emptied. Clearing the first one at once would cut off the entries
        // behind it from their homes.
        entries_[hole] = {nullptr, 0};
        --count_;
    }

    // Requested bytes of a block from operator new, or -1 for a block it does not know.
    long long Size(const void* block) {
        Guard guard(busy_);
        const std::size_t slot = Find(block);
        // -1 keeps an unknown block apart from a known block of 0 bytes. Expected sizes are never
        // negative, so an unknown block fails the comparison.
        return slot == NOT_FOUND ? -1 : static_cast<long long>(entries_[slot].size);
    }

    long Count() {
        Guard guard(busy_);
        return static_cast<long>(count_);
    }

private:
    // The capacity must stay a power of two, because the probes wrap with a bit mask instead of a
    // division.
    static constexpr std::size_t CAPACITY = std::size_t{1} << 18;
    static constexpr std::size_t MASK = CAPACITY - 1;
    // One past the last slot, so it cannot be mistaken for a real index.
    static constexpr std::size_t NOT_FOUND = CAPACITY;

    // Spin lock held for the length of one public method, so that threads may allocate at the same
    // time. It is not recursive: a public method that called another one would spin forever. For
    // that reason Home and Find take no lock, and nothing done under it may allocate.
    struct Guard {
        explicit Guard(std::atomic_flag& flag) : flag_(flag) {
            while (flag_.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Guard() { flag_.clear(std::memory_order_release); }
        std::atomic_flag& flag_;
    };

    // Heap addresses are aligned, so their low bits hardly differ. The multiplication carries them
    // into the high bits, the shift by 40 leaves 24 of those, and the mask keeps 18, one bit for
    // each doubling of the capacity.
    static std::size_t Home(const void* block) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> 40) & MASK;
    }

    // The caller must hold the guard. An entry is reachable only while no free slot lies between
    // its home and its place, which is the rule Erase restores.
    std::size_t Find(const void* block) const {
        for (std::size_t slot = Home(block); entries_[slot].block != nullptr;
             slot = (slot + 1) & MASK) {
            if (entries_[slot].block == block) return slot;
        }
        return NOT_FOUND;
    }

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::size_t count_ = 0;
    // On a platform with 8-byte pointers this is 4 MiB, so a table belongs in static storage and
    // not on a stack.
    BlockEntry entries_[CAPACITY] = {};
};

BlockTable blocks;

// malloc(0) may return null, which operator new must not do on success, so one byte is requested.
// The recorded size stays 0: with N at 0 the spectrum buffer is expected to exist with exactly 0
// bytes.
void* AllocateRecorded(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) blocks.Insert(block, size);
    return block;
}

// The entry goes before the memory does. Once free has run, another thread can receive the same
// address and record it, and a later Erase would then remove the new block's entry.
void ReleaseRecorded(void* block) noexcept {
    if (block == nullptr) return;
    blocks.Erase(block);
    std::free(block);
}

// Takes the address exactly as operator new returned it. A pointer into the middle of a block is
// not found and gives -1.
long long AllocatedBytes(const void* block) { return blocks.Size(block); }

void* AllocateOrThrow(std::size_t size) {
    void* block = AllocateRecorded(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

// All the forms below share one malloc path, so whichever delete is chosen matches whichever new
// was used. The std::align_val_t forms are not replaced: a buffer whose element type needs more
// than the default alignment would be unknown to the table. An element type with a destructor may
// put an element count before the array, which changes both the recorded size and the address.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateRecorded(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateRecorded(size);
}
void operator delete(void* pointer) noexcept { ReleaseRecorded(pointer); }
void operator delete[](void* pointer) noexcept { ReleaseRecorded(pointer); }
// The size passed by the compiler is not needed, because the table finds the entry by address and
// free knows the length.
void operator delete(void* pointer, std::size_t) noexcept { ReleaseRecorded(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ReleaseRecorded(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { ReleaseRecorded(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { ReleaseRecorded(pointer); }

namespace {

// ---- The effect under test ----

struct Effect {
    // The order of the two members matters. The host is constructed before the effect is loaded
    // with its callback, and it is destroyed only after the destructor body has destroyed the
    // effect, so it is there for host calls made at either end.
    RecordingHost host;
    PlugIn* effect;

    explicit Effect(HostSettings settings)
        : host(settings),
          effect(static_cast<PlugIn*>(LoadEffectObject(RecordingHost::Callback(), 0, nullptr))) {
        // Drops the host calls made during construction, so that a recording starts with the first
        // step of a case.
        host.Clear();
    }
    // The effect came from LoadEffectObject, so it is released through its own function table and
    // not with delete. The fixture is its only owner.
    ~Effect() { effect->table->destroy(effect, 1); }
};

// With the D of 32 that the effect starts with, 256 samples give n = 8, and at 48000 Hz a subband
// is 24000 / 32 = 750 Hz wide. Most expected numbers in the cases rest on these defaults. The pin
// format fields are filled with nonzero values, so that a field lost while the effect copies the
// record shows up in a byte comparison.
HostSettings Host(int blockLength = 256, int sampleRate = 48000) {
    HostSettings settings;
    settings.blockLength = blockLength;
    settings.sampleRate = sampleRate;
    settings.pinFormat.hostField0 = 0x11;
    settings.pinFormat.formatCode = 2;
    settings.pinFormat.formatFlag = 1;
    settings.pinFormat.valuesPerBlock = 2048;
    settings.pinFormat.valuesPerBlockAgain = 2048;
    settings.pinFormat.hostField20[0] = 0x22;
    return settings;
}

// ---- Work buffers ----

enum : unsigned { MUSIC = 1, ESPRIT = 2, PRONY = 4, LINES = ESPRIT | PRONY, ALL = 7 };

// What one buffer should look like. The estimators field is a bit mask, and count is in elements,
// to be multiplied by elementSize before it is compared with the recorded bytes.
struct BufferExpectation {
    const char* name;
    const void* pointer;
    unsigned estimators;
    long long count;
    std::size_t elementSize;
};

// The fixed long long parameter lets int literals stand beside 64-bit products, where the
// two-argument std::max would fail to deduce one type.
long long Max(std::initializer_list<long long> values) { return std::max(values); }

// The element size comes from the type of the field itself, so the byte count follows if a buffer
// changes its element type. A count such as M * (M - K) turns negative when K exceeds M, which can
// happen while MUSIC is not running, and is stored as 0.
template <typename T>
BufferExpectation Buffer(const char* name, const T* pointer, unsigned estimators, long long count) {
    return {name, pointer, estimators, count > 0 ? count : 0, sizeof(T)};
}

// Every buffer exists exactly for the estimators that use it, sized from the current settings;
// the frequency axis follows the band and the leaves of the tree hold n samples.
void ExpectBuffersMatchSettings(const PlugIn& e) {
    // Read as 64-bit values so that products such as N * M and n * n are not formed in int.
    const long long M = e.matrixOrder, K = e.sinusoidCount, n = e.subbandLength, N = e.pointCount;
    // The rows are element counts, some of them the largest of several needs. At n 8 and K 4,
    // compressedWindow takes max(32, 4) = 32 and trackerWorkB max(8, 64, 56, 20, 32) = 64. At n 1
    // and K 1 the constant wins for trackerWorkB: max(8, 1, 0, 5, 2) = 8. A buffer added to the
    // effect is checked only once it has a row here.
    const std::vector<BufferExpectation> buffers = {
        Buffer("covariance", e.covariance, MUSIC, M * M),
        Buffer("eigenvalues", e.eigenvalues, MUSIC, M),
        Buffer("eigenWork", e.eigenWork, MUSIC, 26 * M),
        Buffer("eigenIntWork", e.eigenIntWork, MUSIC, 10 * M),
        Buffer("noiseSubspace", e.noiseSubspace, MUSIC, M * (M - K)),
        Buffer("eigenSupport", e.eigenSupport, MUSIC, 2 * (M - K)),
        Buffer("noiseSubspaceComplex", e.noiseSubspaceComplex, MUSIC, M * (M - K)),
        Buffer("steeringMatrix", e.steeringMatrix, MUSIC, N * M),
        Buffer("projection", e.projection, MUSIC, (M - K) * N),
        Buffer("spectrum", e.spectrum, ALL, 2 * N),
        Buffer("averageSpectrum", e.averageSpectrum, ALL, 2 * N),
        Buffer("frequencyAxis", e.frequencyAxis, ALL, N),
        Buffer("gridPoints", e.gridPoints, MUSIC, N),
        Buffer("steeringArgument", e.steeringArgument, MUSIC, N),
        Buffer("steeringScratch", e.steeringScratch, MUSIC, N),
        Buffer("steeringSine", e.steeringSine, MUSIC, N),
        Buffer("steeringCosine", e.steeringCosine, MUSIC, N),
        Buffer("LineParams", e.LineParams, LINES, 3 * K),
        Buffer("EspritMatrix", e.EspritMatrix, LINES, K * K),
        Buffer("lineWorkA", e.lineWorkA, LINES, 2 * K),
        Buffer("lineWorkB", e.lineWorkB, LINES, K),
        Buffer("lineWorkComplex", e.lineWorkComplex, LINES, 2 * K),
        Buffer("omega", e.omega, ESPRIT, K * K),
        Buffer("fitSolution", e.fitSolution, ESPRIT, K),
        Buffer("fitRealWork", e.fitRealWork, ESPRIT, K),
        Buffer("projectedPair", e.projectedPair, ESPRIT, 2 * K),
        Buffer("windowPair", e.windowPair, ESPRIT, 2 * K),
        Buffer("inverseCorrelation", e.inverseCorrelation, ESPRIT, K * K),
        Buffer("gainInput", e.gainInput, ESPRIT, 2 * K),
        Buffer("omegaNu", e.omegaNu, ESPRIT, K),
        Buffer("lastBasisRow", e.lastBasisRow, ESPRIT, K),
        Buffer("rankFiveLeft", e.rankFiveLeft, ESPRIT, 5 * K),
        Buffer("rankFiveRight", e.rankFiveRight, ESPRIT, 5 * K),
        Buffer("epsilonPair", e.epsilonPair, ESPRIT, 2 * K),
        Buffer("deltaPair", e.deltaPair, ESPRIT, 2 * K),
        Buffer("gainOutput", e.gainOutput, ESPRIT, 2 * K),
        Buffer("pronyWork", e.pronyWork, PRONY, 32 * K),
        Buffer("pronyAmplitudes", e.pronyAmplitudes, PRONY, K),
        Buffer("pronyRoots", e.pronyRoots, PRONY, K),
        Buffer("complexBlock", e.complexBlock, LINES, n),
        Buffer("sampleWindow", e.sampleWindow, ESPRIT, 2 * n - 1),
        Buffer("dataPair", e.dataPair, ESPRIT, 2 * n),
        Buffer("dataWindow", e.dataWindow, ESPRIT, n * n),
        Buffer("np1Weights", e.np1Weights, ESPRIT, n),
        Buffer("pronyFitWork", e.pronyFitWork, PRONY, 2 * n),
        Buffer("compressedWindow", e.compressedWindow, LINES, Max({K * n, n - K})),
        Buffer("compressedWindowNext", e.compressedWindowNext, PRONY, (n - K) * K),
        Buffer("basis", e.basis, ESPRIT, n * K),
        Buffer("trackerWorkA", e.trackerWorkA, ESPRIT, Max({n * n, 5 * K})),
        Buffer("trackerWorkB", e.trackerWorkB, ESPRIT,
               Max({8, n * n, 2 * K * (n - 1), 5 * K, 2 * K * K})),
        Buffer("trackerWorkC", e.trackerWorkC, ESPRIT, Max({3 * K, 8})),
        Buffer("vandermonde", e.vandermonde, PRONY, n * (K + 1)),
    };
    // The masks are tested against 1 shifted by the estimator number, so bits 1, 2 and 4 must stay
    // in step with the numbers 0, 1 and 2 of MUSIC, ESPRIT and Prony.
    const unsigned current = 1u << e.estimator;
    for (const BufferExpectation& buffer : buffers) {
        // A buffer of another estimator must be null and not merely idle, so a switch that keeps
        // the previous estimator's memory fails here.
        if ((buffer.estimators & current) == 0) {
            EXPECT_EQ(buffer.pointer, nullptr)
                << buffer.name << " exists for estimator " << e.estimator;
            continue;
        }
        // The size below needs a real block. A fatal assertion returns from this helper only: the
        // remaining buffers and the filter tree go unchecked, while the calling test carries on.
        ASSERT_NE(buffer.pointer, nullptr)
            << buffer.name << " missing for estimator " << e.estimator;
        // The size must match exactly, so a buffer that is still larger than needed after a
        // setting shrank also fails.
        EXPECT_EQ(AllocatedBytes(buffer.pointer),
                  buffer.count * static_cast<long long>(buffer.elementSize))
            << buffer.name << " (M " << M << ", K " << K << ", n " << n << ", N " << N << ")";
    }
    // With N at 0 the axis has no element to read, and N - 1 would be -1.
    if (N > 0) {
        EXPECT_EQ(e.frequencyAxis[0], e.subbandLow);
        // The values are compared for exact equality, so the order of operations matters as much
        // as the formula. The last point lies one step below the upper end of the band: a width of
        // 750 Hz with 512 points gives a step of 1.46484375 Hz and a last point 748.53515625 Hz
        // above the lower end.
        EXPECT_EQ(e.frequencyAxis[N - 1], (e.subbandRate * 0.5) / N * (N - 1) + e.subbandLow);
    }
    ASSERT_NE(e.filterTree, nullptr);
    ASSERT_NE(e.stageBuffers, nullptr);
    const int S = e.stageCount;
    // Without stages the checked buffer holds n values of 8 bytes, so 256 samples take 2048 bytes.
    // Otherwise it holds twice the decimated length: 256 samples with S 5 give 2 * 8 * 8 = 128
    // bytes.
    const long long leafBytes = (S == 0 ? n : 2 * (e.blockLength >> S)) * 8;
    // The last stage has index S - 1. With S 0 there is still one buffer, at index 0.
    EXPECT_EQ(AllocatedBytes(e.stageBuffers[S == 0 ? 0 : S - 1][0]), leafBytes);
    EXPECT_EQ(e.decimationFactor, 1 << S);
    // The division drops a remainder: 1000 samples with D 32 give n 31, which is the case the
    // badLength flag reports.
    EXPECT_EQ(e.subbandLength, e.blockLength / e.decimationFactor);
}

// ---- Host calls as short words ----

std::vector<std::string> Describe(const std::vector<RecordedCall>& calls) {
    // One word per call, in call order. A question mark is added when a call carries arguments or
    // record bytes other than the expected ones. No case expects such a word, so a wrong argument
    // fails the list comparison and still shows which call it was.
    std::vector<std::string> words;
    for (const RecordedCall& call : calls) {
        switch (call.code) {
        case HOST_BEGIN_CHANGE: words.push_back(call.p1 == 0 && call.p2 == 0 ? "[" : "[?"); break;
        case HOST_END_CHANGE: words.push_back(call.p1 == 0 && call.p2 == 0 ? "]" : "]?"); break;
        case HOST_PROPERTY_CHANGED:
            words.push_back("changed " + std::to_string(call.p1) + (call.p2 == 0 ? "" : "?"));
            break;
        case HOST_SET_PROPERTY_STATE: {
            const PropertyRecord& record = call.As<PropertyRecord>();
            // The expected record is zeroed with memset and not just initialised, because memcmp
            // also compares padding bytes. Only enabled and index are copied over, so any other
            // field that the effect filled in makes the bytes differ.
            PropertyRecord clean;
            std::memset(&clean, 0, sizeof clean);
            clean.enabled = record.enabled;
            clean.index = record.index;
            const bool onlyTwoFields =
                std::memcmp(&clean, call.record.data(), sizeof clean) == 0 && call.p1 == 2;
            words.push_back("state " + std::to_string(record.index) +
                            (record.enabled ? " on" : " off") + (onlyTwoFields ? "" : "?"));
            break;
        }
        case HOST_GET_PIN_FORMAT: {
            // The effect must pass in a record of zeros for the host to fill. A leftover byte
            // would show as a question mark.
            const bool zeroed = call.record == std::vector<uint8_t>(sizeof(PinFormat), 0);
            words.push_back(std::string("get pin") + (zeroed && call.p1 == 0 ? "" : "?"));
            break;
        }
        case HOST_SET_PIN_FORMAT: {
            const PinFormat& format = call.As<PinFormat>();
            // Both counts are printed, so a change that updates only one of them is visible in the
            // word.
            words.push_back("set pin " + std::to_string(format.valuesPerBlock) + " " +
                            std::to_string(format.valuesPerBlockAgain));
            break;
        }
        // A call the cases do not expect still gives a word, so it cannot slip past the
        // comparison.
        default: words.push_back("code " + std::to_string(call.code)); break;
        }
    }
    return words;
}

// A begin call is recorded with the depth around it, so one is added for the bracket it opens. The
// sequence "[ [ ] ]" gives 2, and a list without brackets gives 0.
int DeepestBracket(const std::vector<RecordedCall>& calls) {
    int deepest = 0;
    for (const RecordedCall& call : calls) {
        if (call.code == HOST_BEGIN_CHANGE) deepest = std::max(deepest, call.bracketDepth + 1);
    }
    return deepest;
}

// ---- Settings after a call: only the fields a case names are compared ----

struct Settings {
    // An empty optional means that the case says nothing about the field. The rows use designated
    // initialisers, which must name the fields in the order declared here.
    std::optional<int> M, K, N, D, S, subband, n, estimator, tracker, savedM;
    std::optional<int> pisarenko, badLength, normalize;
    std::optional<double> xInf, xSup, yInf, ySup, smoothing, refreshTime, elapsed;
};

void ExpectSettings(const PlugIn& e, const Settings& want) {
    // One generic lambda serves the int and the double fields. Doubles are compared exactly,
    // without a tolerance, so an expected value has to be the very number the effect computes,
    // such as 93.75 or 256.0 / 48000.0.
    auto check = [](const auto& expected, auto actual, const char* name) {
        if (expected) {
            EXPECT_EQ(actual, *expected) << name;
        }
    };
    check(want.M, e.matrixOrder, "M");
    check(want.K, e.sinusoidCount, "K");
    check(want.N, e.pointCount, "N");
    check(want.D, e.decimationFactor, "D");
    check(want.S, e.stageCount, "S");
    check(want.subband, e.subband, "subband");
    check(want.n, e.subbandLength, "n");
    check(want.estimator, e.estimator, "estimator");
    check(want.tracker, e.tracker.load(), "tracker");
    check(want.savedM, e.savedMatrixOrder, "savedMatrixOrder");
    check(want.pisarenko, static_cast<int>(e.pisarenko), "pisarenko");
    check(want.badLength, static_cast<int>(e.badLength), "badLength");
    check(want.normalize, static_cast<int>(e.normalize), "normalize");
    check(want.xInf, e.xInf, "xInf");
    check(want.xSup, e.xSup, "xSup");
    check(want.yInf, e.yInf, "yInf");
    check(want.ySup, e.ySup, "ySup");
    check(want.smoothing, e.smoothing, "smoothing");
    check(want.refreshTime, e.refreshTime.load(), "refreshTime");
    check(want.elapsed, e.elapsed.load(), "elapsed");
}

// ---- Calls through SetProperty, with the value typed by index ----

std::function<void(PlugIn&)> SetInt(int index, int value) {
    // The value is captured by copy because the callable outlives this function, and SetProperty
    // receives the address of that copy. SetProperty sees only an untyped address, so the helper
    // has to fit the index: a double index set through SetInt would read beyond the four bytes of
    // an int.
    return [=](PlugIn& e) { SetProperty(e, index, &value); };
}
std::function<void(PlugIn&)> SetDouble(int index, double value) {
    return [=](PlugIn& e) { SetProperty(e, index, &value); };
}
std::function<void(PlugIn&)> SetByte(int index, uint8_t value) {
    return [=](PlugIn& e) { SetProperty(e, index, &value); };
}
// A null value pointer: the index must not read it.
std::function<void(PlugIn&)> SetWithoutValue(int index) {
    return [=](PlugIn& e) { SetProperty(e, index, nullptr); };
}
// Several steps in order.
std::function<void(PlugIn&)> Steps(std::vector<std::function<void(PlugIn&)>> steps) {
    // The list of steps is copied into the callable, which is run later, when the case itself
    // runs.
    return [=](PlugIn& e) {
        for (const auto& step : steps) step(e);
    };
}
void Nothing(PlugIn&) {}

// Duration in seconds of one block with the defaults of Host(), about 0.00533. The two numbers
// must follow those defaults if they change.
const double BLOCK_DURATION = 256.0 / 48000.0;

// One row of the table. The before step brings the effect into the starting state and its host
// calls are discarded; call is the single change whose host calls and results are compared.
struct SetterCase {
    const char* name;
    HostSettings host;
    std::function<void(PlugIn&)> before;
    std::function<void(PlugIn&)> call;
    // The complete expected sequence, in order. An empty list is a claim too: the call must not
    // reach the host at all.
    std::vector<std::string> hostCalls;
    Settings after;
    // Optional checks that the other fields cannot express. It runs last, on the live effect, and
    // receives the calls recorded for the step under test.
    std::function<void(PlugIn&, const std::vector<RecordedCall>&)> extra = nullptr;
};

using Calls = std::vector<std::string>;
const std::string B = "[", E = "]";
// Builds the same word as Describe, so the two formats must be changed together.
std::string Changed(int index) { return "changed " + std::to_string(index); }

// The numbers in the rows are property indices: 0 is M, 1 K, 2 N, 3 and 4 the ends of x, 5 and 6
// the ends of y, 8 the block length, 9 smoothing, 10 Pisarenko, 11 the estimator, 15 normalise, 16
// D, 17 the subband, 19 the tracker, 23 the refresh time and 24 the grid. Indices 18, 21 and 22
// are derived values that the effect announces but does not let a caller set.
std::vector<SetterCase> Cases() {
    // The numbers behind the last list below: subband 20 at D 32 spans 15000 to 15750 Hz. At D 16
    // a subband is 1500 Hz wide and number 20 would start at 30000 Hz, so the upper end and then
    // the lower end go to 24000. Moving to subband 15 then changes only the lower end, to 22500,
    // which is why index 4 appears once and index 3 twice.
    const int music = ESTIMATOR_MUSIC, esprit = ESTIMATOR_ESPRIT, prony = ESTIMATOR_PRONY;
    // D changed with the x range moving onto the new, narrower or wider, band (upper end only).
    const Calls upperBandEdgeMoved = {
        B, B, Changed(4), E, Changed(22), Changed(22), Changed(16), Changed(18), Changed(21), E};
    // The same with M lowered to fit the new subband block (MUSIC).
    const Calls upperBandEdgeMovedFittingM = {B,           B,           Changed(4), E, Changed(22),
                                              Changed(22), B,           Changed(0), E, Changed(16),
                                              Changed(18), Changed(21), E};
    // The same with K lowered to what the new n can hold (MUSIC), and M fitted to that K inside
    // the change of K, three brackets deep.
    const Calls upperBandEdgeMovedFittingKAndM = {
        B,          B, Changed(4), E, Changed(22), Changed(22), B,           B,
        Changed(0), E, Changed(1), E, Changed(16), Changed(18), Changed(21), E};
    // D doubled, the band's upper end lowered, K brought within the limit for the halved n.
    const Calls doubledLoweringK = {B,           B,           Changed(4), E, Changed(22),
                                    Changed(22), B,           Changed(1), E, Changed(16),
                                    Changed(18), Changed(21), E};
    // D halved with the subband beyond the last one: the geometry first clamps both ends to the
    // Nyquist frequency, then the subband moves to the last one, three brackets deep.
    const Calls halvedWithSubbandBeyond = {
        B,           B,           Changed(4), E,           B,           Changed(3),  E,
        Changed(22), Changed(22), B,          B,           Changed(3),  E,           Changed(22),
        Changed(17), Changed(18), E,          Changed(16), Changed(18), Changed(21), E};
    // Each row builds a new effect, so rows do not depend on each other or on their order. Host()
    // starts at M 7, K 4, n 8; Host(1024) has n 32, where the default M 10 fits. Names become test
    // names and must be unique.
    return {
        // Indices without a setter: the value pointer is null and must not be read.
        {"ReadOnlyIndex12", Host(), Nothing, SetWithoutValue(12), {}, {}},
        {"ReadOnlyIndex18", Host(), Nothing, SetWithoutValue(18), {}, {}},
        {"ReadOnlyIndex21", Host(), Nothing, SetWithoutValue(21), {}, {}},
        {"ReadOnlyIndex22", Host(), Nothing, SetWithoutValue(22), {}, {}},
        {"UnknownIndex30", Host(), Nothing, SetWithoutValue(30), {}, {}},
        {"NegativeIndex", Host(), Nothing, SetWithoutValue(-1), {}, {}},
        {"Index7", Host(), Nothing, SetWithoutValue(7), {}, {}},

        // Matrix order. Construction has fitted the default M 10 to n 8 as 7.
        {"MatrixOrderUnchanged", Host(), Nothing, SetInt(0, 7), {}, {.M = 7, .K = 4}},
        {"MatrixOrderOneBecomesTwo",
         Host(),
         Nothing,
         SetInt(0, 1),
         {B, B, Changed(1), E, Changed(0), E},
         {.M = 2, .K = 1, .savedM = 2}},
        {"MatrixOrderFourLowersK",
         Host(),
         Nothing,
         SetInt(0, 4),
         {B, B, Changed(1), E, Changed(0), E},
         {.M = 4, .K = 3, .savedM = 4}},
        // M <= n + 1 - ceil(K / 2): n 8, K 4 give 7.
        {"MatrixOrderCappedByTheSubbandBlock",
         Host(),
         Nothing,
         SetInt(0, 50),
         {B, Changed(0), E},
         {.M = 7, .K = 4, .savedM = 7}},
        // n 1 holds no line: K 1, and K + 1 wins over the rank bound n + 1 - ceil(K / 2) = 1.
        // 9 clamps to the stored 2 and still goes through every step.
        {"MatrixOrderKeepsKPlusOneWhereTheBoundsCross",
         Host(),
         SetInt(16, 256),
         SetInt(0, 9),
         {B, Changed(0), E},
         {.M = 2, .K = 1, .n = 1, .savedM = 2}},
        {"MatrixOrderIgnoredUnderEsprit",
         Host(),
         SetInt(11, esprit),
         SetInt(0, 12),
         {},
         {.M = 7, .K = 4}},
        {"PisarenkoIgnoredUnderEsprit",
         Host(),
         SetInt(11, esprit),
         SetByte(10, 1),
         {},
         {.M = 7, .pisarenko = 0}},

        // Pisarenko mode: 10 -> 5 -> 10 (a subband of 32 samples leaves room for M = 10).
        {"PisarenkoOn",
         Host(1024),
         Nothing,
         SetByte(10, 1),
         {Changed(10), B, Changed(0), E},
         {.M = 5, .K = 4, .savedM = 10, .pisarenko = 1}},
        {"PisarenkoKeepsMWhenKDrops",
         Host(1024),
         SetByte(10, 1),
         SetInt(1, 2),
         {B, Changed(1), E},
         {.M = 5, .K = 2, .savedM = 10}},
        {"PisarenkoOffRestoresM",
         Host(1024),
         Steps({SetByte(10, 1), SetInt(1, 2)}),
         SetByte(10, 0),
         {Changed(10), B, Changed(0), E},
         {.M = 10, .K = 2, .savedM = 10, .pisarenko = 0}},
        {"PisarenkoOnWithKNine",
         Host(1024),
         SetInt(1, 9),
         SetByte(10, 1),
         {Changed(10)},
         {.M = 10, .K = 9, .savedM = 10, .pisarenko = 1}},
        // With M = K + 1 the bound is M <= 2n / 3 + 1: n 8 gives 6, and K follows as 5.
        {"PisarenkoOrderCappedByTheSubbandBlock",
         Host(),
         SetByte(10, 1),
         SetInt(0, 50),
         {B, B, Changed(1), E, Changed(0), E},
         {.M = 6, .K = 5, .savedM = 7, .pisarenko = 1}},
        {"PisarenkoFollowsMatrixOrder",
         Host(1024),
         Steps({SetInt(1, 9), SetByte(10, 1)}),
         SetInt(0, 6),
         {B, B, Changed(1), E, Changed(0), E},
         {.M = 6, .K = 5, .savedM = 10}},

        // Sinusoid count.
        {"SinusoidCountZeroBecomesOne",
         Host(),
         Nothing,
         SetInt(1, 0),
         {B, Changed(1), E},
         {.M = 7, .K = 1}},
        // n 32 leaves M - 1 the lower limit, and M 10 fits K 9.
        {"SinusoidCountMusicLimit",
         Host(1024),
         Nothing,
         SetInt(1, 50),
         {B, Changed(1), E},
         {.M = 10, .K = 9}},
        // n 8 holds at most floor(2n / 3) = 5 lines, which leave M <= 8 + 1 - 3 = 6: M follows K
        // down inside K's bracket.
        {"SinusoidCountMusicLimitOfTheSubbandBlock",
         Host(),
         Nothing,
         SetInt(1, 50),
         {B, B, Changed(0), E, Changed(1), E},
         {.M = 6, .K = 5, .savedM = 6}},
        // M 31 fits K 4 at n 32; K 20 leaves M <= 32 + 1 - 10 = 23.
        {"SinusoidCountRaisedRefitsMatrixOrder",
         Host(2048),
         Steps({SetInt(0, 60), SetInt(16, 64)}),
         SetInt(1, 20),
         {B, B, Changed(0), E, Changed(1), E},
         {.M = 23, .K = 20, .n = 32, .savedM = 23}},
        {"SinusoidCountPronyLimit",
         Host(),
         SetInt(11, prony),
         SetInt(1, 50),
         {B, Changed(1), E},
         {.K = 4, .n = 8}},
        {"SinusoidCountEspritLimit",
         Host(),
         SetInt(11, esprit),
         SetInt(1, 50),
         {B, Changed(1), E},
         {.K = 7, .n = 8}},

        // Point count.
        {"PointCountNegative",
         Host(),
         Nothing,
         SetInt(2, -5),
         {B, Changed(2), Changed(21), "get pin", "set pin 0 0", E},
         {.N = 0},
         [](PlugIn& e, const std::vector<RecordedCall>& calls) {
             // With no points the resolution in Hz has no finite value and reads back as infinity.
             // The chart keeps its one data set, with its name and colour, at capacity 0.
             double resolution = 0.0;
             GetProperty(e, PROP_RESOLUTION_HZ, &resolution);
             EXPECT_TRUE(std::isinf(resolution));
             ASSERT_EQ(e.graph->dataSets.size(), 1u);
             EXPECT_STREQ(e.graph->dataSets[0]->dataSetName, "music");
             EXPECT_EQ(e.graph->dataSets[0]->colour, 255u);
             EXPECT_EQ(e.graph->dataSets[0]->capacity, 0);
             // Only the two counts of the host's own format change.
             PinFormat expected = Host().pinFormat;
             expected.valuesPerBlock = 0;
             expected.valuesPerBlockAgain = 0;
             // Index 4 is the "set pin" entry of the expected list above, so it has to move if a
             // call is added before it.
             EXPECT_EQ(std::memcmp(calls[4].record.data(), &expected, sizeof expected), 0);
         }},
        // A hostile count is bounded instead of becoming an allocation the host cannot survive.
        {"PointCountHugeIsBounded",
         Host(),
         Nothing,
         SetInt(2, 2000000000),
         {B, Changed(2), Changed(21), "get pin", "set pin 65536 65536", E},
         {.N = 65536}},
        {"PointCountUnderProny",
         Host(),
         SetInt(11, prony),
         SetInt(2, 512),
         {B, Changed(2), Changed(21), "get pin", "set pin 512 512", E},
         {.N = 512}},

        // Range setters clamp with their own bounds; SetProperty re-applies the chart's ends.
        {"XinfBelowZero",
         Host(),
         Nothing,
         [](PlugIn& e) { SetXinf(e, -10.0); },
         {B, Changed(3), E},
         {.xInf = 0.0, .xSup = 750.0}},
        // Called directly, a range setter hands the chart its four stored limits and no more.
        {"YsupHandsTheChartTheStoredLimits",
         Host(),
         Nothing,
         [](PlugIn& e) { SetYsup(e, 1000.0); },
         {B, Changed(6), E},
         {.ySup = 1000.0},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // The y maximum arrives as exactly 1000, not rounded to a tidy axis end. The next
             // case shows the other path, where SetProperty applies the range a second time.
             EXPECT_EQ(e.graph->reqXMin, 0.0);
             EXPECT_EQ(e.graph->reqXMax, 750.0);
             EXPECT_EQ(e.graph->reqYMin, 0.0);
             EXPECT_EQ(e.graph->reqYMax, 1000.0);
         }},
        {"XinfThroughSetPropertyReappliesChartEnds",
         Host(),
         Nothing,
         SetDouble(3, -10.0),
         {B, Changed(3), E},
         {.xInf = 0.0, .xSup = 750.0},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // The second SetRange hands in the rounded ends of the first one: 32768 is no
             // tidy axis end.
             EXPECT_GT(e.graph->reqYMax, 32768.0);
             EXPECT_EQ(e.graph->reqYMax, e.graph->yAxisMax);
         }},
        {"XinfAboveXsup",
         Host(),
         Nothing,
         SetDouble(3, 1000.0),
         {B, Changed(3), E},
         {.xInf = 750.0, .xSup = 750.0}},
        {"XsupAboveNyquist",
         Host(),
         Nothing,
         SetDouble(4, 100000.0),
         {B, Changed(4), E},
         {.xSup = 24000.0}},
        {"YsupAboveLimit", Host(), Nothing, SetDouble(6, 5e9), {B, Changed(6), E}, {.ySup = 3e9}},
        {"YinfAboveYsup",
         Host(),
         SetDouble(6, 50.0),
         SetDouble(5, 100.0),
         {B, Changed(5), E},
         {.yInf = 50.0, .ySup = 50.0}},
        {"YinfBelowLimit",
         Host(),
         Nothing,
         SetDouble(5, -1e12),
         {B, Changed(5), E},
         {.yInf = -3e9}},
        {"YsupNaNGoesToLowerBound",
         Host(),
         Nothing,
         SetDouble(6, std::nan("")),
         {B, Changed(6), E},
         {.yInf = 0.0, .ySup = 0.0}},
        {"YsupUnchanged", Host(), Nothing, SetDouble(6, 32768.0), {}, {.ySup = 32768.0}},

        // Switches.
        {"NormaliseOn",
         Host(),
         Nothing,
         SetByte(15, 1),
         {Changed(15), B, Changed(6), E},
         {.normalize = 1, .yInf = 0.0, .ySup = 1.1}},
        {"NormaliseOnMovesYinf",
         Host(),
         SetDouble(5, -5.0),
         SetByte(15, 1),
         {Changed(15), B, Changed(5), E, B, Changed(6), E},
         {.yInf = 0.0, .ySup = 1.1}},
        {"NormaliseOffKeepsRange",
         Host(),
         SetByte(15, 1),
         SetByte(15, 0),
         {Changed(15)},
         {.normalize = 0, .yInf = 0.0, .ySup = 1.1}},
        {"GridOn",
         Host(),
         Nothing,
         SetByte(24, 1),
         {Changed(24)},
         {},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // Settings has no field for the grid, so the byte is read back through the property.
             // It starts at 0 so that a read that writes nothing fails.
             uint8_t grid = 0;
             GetProperty(e, PROP_GRID, &grid);
             EXPECT_EQ(grid, 1);
         }},
        {"GridByteKeptAsPassed",
         Host(),
         Nothing,
         SetByte(24, 9),
         {Changed(24)},
         {},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             uint8_t grid = 0;
             GetProperty(e, PROP_GRID, &grid);
             EXPECT_EQ(grid, 9);
             // The chart receives the same byte as the property, not a value reduced to 0 or 1.
             EXPECT_EQ(e.graph->gridOn, 9);
         }},
        {"SmoothingClamped",
         Host(),
         Nothing,
         SetDouble(9, 2.0),
         {B, Changed(9), E},
         {.smoothing = 1.0}},
        {"SmoothingNaNBecomesZero",
         Host(),
         Nothing,
         SetDouble(9, std::nan("")),
         {B, Changed(9), E},
         {.smoothing = 0.0}},

        // Estimator.
        {"EstimatorSevenBecomesProny",
         Host(),
         Nothing,
         SetInt(11, 7),
         {B, "state 10 off", "state 0 off", Changed(11), E},
         {.M = 7, .K = 4, .estimator = prony}},
        {"EstimatorWhileRunning",
         Host(),
         [](PlugIn& e) { Start(e); },
         SetInt(11, esprit),
         {},
         {.estimator = music}},
        {"EstimatorMusicToEsprit",
         Host(512),
         Nothing,
         SetInt(11, esprit),
         {B, "state 10 off", "state 0 off", "state 19 on", Changed(11), E},
         {.M = 10, .K = 4, .estimator = esprit}},
        {"EstimatorEspritBackToMusic",
         Host(512),
         SetInt(11, esprit),
         SetInt(11, music),
         {B, "state 10 on", "state 0 on", "state 19 off", Changed(11), E},
         {.M = 10, .K = 4, .estimator = music}},
        {"EstimatorEspritToProny",
         Host(512),
         SetInt(11, esprit),
         SetInt(11, prony),
         {B, "state 19 off", Changed(11), E},
         {.estimator = prony}},
        // MUSIC's K limit floor(2n / 3) lies within ESPRIT's n - 1: K 5 stays.
        {"EstimatorEspritKeepsTheMusicK",
         Host(),
         SetInt(1, 9),
         SetInt(11, esprit),
         {B, "state 10 off", "state 0 off", "state 19 on", Changed(11), E},
         {.M = 6, .K = 5, .n = 8, .estimator = esprit}},
        {"EstimatorBringsKWithinPronyLimit",
         Host(),
         SetInt(1, 9),
         SetInt(11, prony),
         {B, "state 10 off", "state 0 off", B, Changed(1), E, Changed(11), E},
         {.K = 4, .estimator = prony}},
        {"EstimatorBringsKWithinMusicLimit",
         Host(1024),
         Steps({SetInt(11, esprit), SetInt(1, 20)}),
         SetInt(11, music),
         {B, "state 10 on", "state 0 on", "state 19 off", B, Changed(1), E, Changed(11), E},
         {.M = 10, .K = 9, .estimator = music}},
        // ESPRIT's K 7 at n 8 is above MUSIC's 5, and M 7 above the 6 that K 5 leaves: K comes
        // down first and fits M inside its bracket, so each MUSIC buffer is allocated once.
        {"EstimatorBringsKAndMWithinMusicLimits",
         Host(),
         Steps({SetInt(11, esprit), SetInt(1, 7)}),
         SetInt(11, music),
         {B, "state 10 on", "state 0 on", "state 19 off", B, B, Changed(0), E, Changed(1), E,
          Changed(11), E},
         {.M = 6, .K = 5, .n = 8, .estimator = music, .savedM = 6}},
        // M 60 outgrew n 32 while ESPRIT ran; MUSIC brings it to 31 before its buffers exist.
        {"EstimatorBackToMusicFitsMatrixOrder",
         Host(2048),
         Steps({SetInt(0, 60), SetInt(11, esprit), SetInt(16, 64)}),
         SetInt(11, music),
         {B, "state 10 on", "state 0 on", "state 19 off", B, Changed(0), E, Changed(11), E},
         {.M = 31, .K = 4, .n = 32, .estimator = music}},
        // MUSIC has already brought K to 1 at n 1.
        {"EstimatorKeepsKOneOnOneSampleSubbands",
         Host(),
         SetInt(16, 256),
         SetInt(11, esprit),
         {B, "state 10 off", "state 0 off", "state 19 on", Changed(11), E},
         {.K = 1, .n = 1, .estimator = esprit}},

        // Decimation factor.
        {"DecimationTwentyRebuildsThirtyTwo",
         Host(),
         Nothing,
         SetInt(16, 20),
         {B, Changed(22), Changed(22), Changed(16), Changed(18), Changed(21), E},
         {.M = 7, .D = 32, .S = 5, .n = 8, .badLength = 0}},
        {"DecimationZeroBecomesOne",
         Host(),
         Nothing,
         SetInt(16, 0),
         upperBandEdgeMoved,
         {.D = 1, .S = 0, .n = 256, .xInf = 0.0, .xSup = 24000.0}},
        {"Decimation300Becomes256",
         Host(),
         Nothing,
         SetInt(16, 300),
         upperBandEdgeMovedFittingKAndM,
         {.M = 2, .K = 1, .D = 256, .S = 8, .n = 1, .xSup = 93.75}},
        // n 4 cannot hold K 4 with any M (K + 1 > n + 1 - ceil(K / 2)): K 2, and M 4.
        {"DecimationToFourSampleSubbandsBringsKDown",
         Host(1024),
         Nothing,
         SetInt(16, 256),
         upperBandEdgeMovedFittingKAndM,
         {.M = 4, .K = 2, .D = 256, .n = 4, .savedM = 4}},
        // M 60 fits n 64 but not n 32; the old band's spectrum and its smoothed values are gone.
        {"DecimationLowersMatrixOrderAndRestartsSpectrum",
         Host(2048),
         Steps({SetInt(0, 60),
                [](PlugIn& e) {
                    // Nonzero values are planted first, because a spectrum that was already zero
                    // could not show that the change of D restarts it.
                    std::fill_n(e.spectrum, e.pointCount, 1.0);
                    e.averageSpectrum[0] = 0.5;
                }}),
         SetInt(16, 64),
         upperBandEdgeMovedFittingM,
         {.M = 31, .K = 4, .D = 64, .n = 32, .savedM = 31},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // A fatal assertion stops at the first nonzero point instead of reporting every point
             // of the spectrum.
             for (int i = 0; i < e.pointCount; ++i) {
                 ASSERT_EQ(e.spectrum[i], 0.0) << i;
                 ASSERT_EQ(e.averageSpectrum[i], 0.0) << i;
             }
         }},
        {"DecimationToTheShortestSubbandFitsDefaultM",
         Host(2048),
         Nothing,
         SetInt(16, 256),
         upperBandEdgeMovedFittingM,
         {.M = 7, .K = 4, .D = 256, .n = 8}},
        {"DecimationHalvedMovesSubbandTwenty",
         Host(),
         SetInt(17, 20),
         SetInt(16, 16),
         halvedWithSubbandBeyond,
         {.D = 16, .S = 4, .subband = 15, .n = 16, .xInf = 22500.0, .xSup = 24000.0}},
        {"DecimationHalvedMovesSubbandSixteen",
         Host(),
         SetInt(17, 16),
         SetInt(16, 16),
         halvedWithSubbandBeyond,
         {.D = 16, .subband = 15, .xInf = 22500.0, .xSup = 24000.0}},
        {"DecimationDoubledLowersEspritK",
         Host(512),
         Steps({SetInt(11, esprit), SetInt(1, 8)}),
         SetInt(16, 64),
         doubledLoweringK,
         {.K = 7, .D = 64, .n = 8, .xSup = 375.0}},
        {"DecimationHalvedUnderEsprit",
         Host(512),
         SetInt(11, esprit),
         SetInt(16, 16),
         upperBandEdgeMoved,
         {.K = 4, .D = 16, .n = 32, .xSup = 1500.0}},
        {"DecimationDoubledLowersPronyK",
         Host(512),
         Steps({SetInt(11, prony), SetInt(1, 8)}),
         SetInt(16, 64),
         doubledLoweringK,
         {.K = 4, .D = 64, .n = 8}},
        {"DecimationMakesLengthBad",
         Host(1000),
         SetInt(16, 8),
         SetInt(16, 32),
         upperBandEdgeMoved,
         {.D = 32, .n = 31, .badLength = 1},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // 1000 is 31 * 32 + 8, so D 32 leaves a remainder, while D 8 in the before step
             // divides it evenly into 125. The text is compared letter for letter with what the
             // effect writes.
             char text[512];
             GetProperty(e, PROP_DECIMATE_INFO, text);
             EXPECT_STREQ(text, "Bad Length of Input Signal!! (lenght must be multiple of 32)");
         }},
        {"DecimationMakesLengthGood",
         Host(1000),
         Nothing,
         SetInt(16, 8),
         upperBandEdgeMoved,
         {.D = 8, .n = 125, .badLength = 0}},

        // Subband.
        {"SubbandNegativeBecomesZero",
         Host(),
         Nothing,
         SetInt(17, -1),
         {B, Changed(22), Changed(17), Changed(18), E},
         {.subband = 0, .xInf = 0.0, .xSup = 750.0}},
        {"SubbandAboveLastBecomesLast",
         Host(),
         Nothing,
         SetInt(17, 40),
         {B, B, Changed(4), E, B, Changed(3), E, Changed(22), Changed(17), Changed(18), E},
         {.subband = 31, .xInf = 23250.0, .xSup = 24000.0},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // The request for subband 40 ends at the last one, 31, whose lower end is 31 * 750 =
             // 23250 Hz.
             char text[1024];
             GetProperty(e, PROP_SUBBAND_RANGE, text);
             EXPECT_STREQ(text, "23250.00 Hz - 24000.00 Hz");
         }},
        {"SubbandRestartsSpectrumAndWindow",
         Host(512),
         Steps({SetInt(11, esprit),
                [](PlugIn& e) {
                    // sampleWindow exists only under ESPRIT, so the estimator has to be switched
                    // before this step writes to it. With 512 samples n is 16, and the window
                    // holds 2 * 16 - 1 = 31 values.
                    std::fill_n(e.sampleWindow, 2 * e.subbandLength - 1, 1.0);
                    std::fill_n(e.spectrum, e.pointCount, 1.0);
                    e.averageSpectrum[0] = 0.5;
                }}),
         SetInt(17, 3),
         {B, B, Changed(4), E, B, Changed(3), E, Changed(22), Changed(17), Changed(18), E},
         {.subband = 3, .xInf = 2250.0, .xSup = 3000.0},
         [](PlugIn& e, const std::vector<RecordedCall>&) {
             // The old window holds samples of the previous subband, so it must be cleared along
             // with both spectra.
             for (int i = 0; i < 2 * e.subbandLength - 1; ++i) EXPECT_EQ(e.sampleWindow[i], 0.0);
             for (int i = 0; i < e.pointCount; ++i) {
                 ASSERT_EQ(e.spectrum[i], 0.0) << i;
                 ASSERT_EQ(e.averageSpectrum[i], 0.0) << i;
             }
         }},

        // Tracker and refresh time: no bracket.
        {"TrackerFiveUnderEsprit",
         Host(),
         SetInt(11, esprit),
         SetInt(19, 5),
         {Changed(19)},
         {.tracker = 1}},
        {"TrackerIgnoredUnderMusic", Host(), Nothing, SetInt(19, 1), {}, {.tracker = 0}},
        {"RefreshTimeRaisedToBlockDuration",
         Host(),
         [](PlugIn& e) { Start(e); },
         SetDouble(23, 0.001),
         {Changed(23)},
         {.refreshTime = BLOCK_DURATION, .elapsed = 0.0}},
        {"RefreshTimeNaNBecomesBlockDuration",
         Host(),
         [](PlugIn& e) { Start(e); },
         SetDouble(23, std::nan("")),
         {Changed(23)},
         {.refreshTime = BLOCK_DURATION}},
        {"RefreshTimeBeforeStart",
         Host(),
         Nothing,
         SetDouble(23, 0.001),
         {Changed(23)},
         {.refreshTime = 0.001}},

        // Block length: any other value rebuilds for the host's length.
        {"BlockLengthResync",
         Host(),
         Nothing,
         SetInt(8, 1000),
         {B, Changed(22), Changed(8), E},
         {.M = 7, .n = 8}},
        // The host's blocks shrink to 128 samples, n 4: K 2 and M 4, as at D 256 with 1024.
        {"BlockLengthToFourSampleSubbandsBringsKDown",
         Host(),
         Nothing,
         [](PlugIn& e) { SetBlockLength(e, 128); },
         {B, Changed(22), B, B, Changed(0), E, Changed(1), E, Changed(8), E, Changed(22)},
         {.M = 4, .K = 2, .n = 4, .savedM = 4}},
        {"BlockLengthResyncUnderProny",
         Host(),
         SetInt(11, prony),
         SetInt(8, 1000),
         {B, Changed(22), Changed(8), E},
         {.n = 8, .estimator = prony}},
        {"BlockLengthUnchanged", Host(), Nothing, SetInt(8, 256), {}, {}},
    };
}

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SetterCase. Failure messages then show the name of the row instead of its raw bytes.
void PrintTo(const SetterCase& row, std::ostream* out) { *out << row.name; }

class PropertySetter : public testing::TestWithParam<SetterCase> {
protected:
    // One construction first, so that what the windowing layer keeps for the whole program
    // (window classes, font faces) is not counted as left over by a case.
    static void SetUpTestSuite() { Effect warmUp(Host()); }
};

TEST_P(PropertySetter, HostCallsSettingsAndBuffers) {
    const SetterCase& c = GetParam();
    // Counted before the effect exists. Everything the inner scope creates, including the copied
    // call list, is gone when the count is taken again. After another failure in the same case
    // this count can differ as well, because googletest keeps the failure text in allocated
    // memory.
    const long blocksBefore = blocks.Count();
    {
        Effect fixture(c.host);
        PlugIn& effect = *fixture.effect;
        c.before(effect);
        // Removes the calls made by the before step, so that only those of the call under test are
        // compared.
        fixture.host.Clear();

        c.call(effect);

        // A copy taken straight after the call, so property reads in the later checks cannot alter
        // the list being compared.
        const std::vector<RecordedCall> calls = fixture.host.Calls();
        EXPECT_EQ(Describe(calls), c.hostCalls);
        // Three is the deepest nesting any row expects, for instance D lowering K, which in turn
        // lowers M.
        EXPECT_LE(DeepestBracket(calls), 3);
        // Each opened bracket must have been closed again by the time the call returns, also when
        // a setter left early.
        EXPECT_EQ(fixture.host.bracketDepth(), 0);
        ExpectSettings(effect, c.after);
        // Runs for every row, including those where nothing should change, so an ignored call must
        // leave the buffers consistent too.
        ExpectBuffersMatchSettings(effect);
        if (c.extra) c.extra(effect, calls);
    }
    // The inner scope has ended and the effect and its host are destroyed, so any block still
    // counted was not released.
    EXPECT_EQ(blocks.Count(), blocksBefore) << "blocks left over after the effect was destroyed";
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertySetter, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SetterCase>& row) {
                             // googletest accepts only letters, digits and underscores in a test
                             // name, which limits what a row may be called.
                             return std::string(row.param.name);
                         });

}  // namespace
