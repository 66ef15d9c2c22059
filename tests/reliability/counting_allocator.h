#pragma once

// A counting allocator for tests that prove a piece of code allocates nothing, or that many cycles
// leave the heap as they found it. Include this header in exactly one source file of a test
// program: it replaces the program's operator new and delete and, in builds without a sanitizer
// (which brings its own allocator), the C allocator as well, so that allocations made inside
// libraries (the effect library, BLAS, the windowing layer) are seen too.
//
// countingAllocations switches counting on for the calling thread only; every allocation made by
// that thread while it is on adds one to allocationsCounted. HeapBytesInUse() is the number of
// bytes asked for in every live heap block of the process, whichever thread made it: the sizes the
// callers asked for, not the sizes the C allocator rounded them to, which depend on where in the
// heap each block happened to land.
//
// Failure injection: while counting is on, every operator new call of the thread (any form) made
// from the test program's own code adds one to newCallsCounted, and the call whose number equals
// failingNewCall (1 the first, 0 none) fails: the throwing forms throw std::bad_alloc, the nothrow
// forms return null. The effect's engine, frame and chart are linked into the program; the shared
// libraries, the windowing layer among them (it stands in for the operating system, whose calls
// report failure by their result), are neither counted nor failed. The C allocator never fails.
//
// The books (builds without a sanitizer): every live block is kept with its size, the thread that
// made it and its caller, so that when the heap does not come back to where it was, the test can
// say which blocks are left over and which older ones went (UnbalancedSince, after HeapMark).
// KeepCallStacks(true) adds each block's whole call stack, at a cost in speed.

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMVERO_TEST_SANITIZED 1
// The sanitizer runtime's count of the bytes the program holds (its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline thread_local bool countingAllocations = false;
inline std::atomic<long> allocationsCounted{0};
inline std::atomic<long> newCallsCounted{0};
inline std::atomic<long> failingNewCall{0};

// The linker's bounds of the program's own code.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace counting_allocator {

// The caller of the operator new or delete that the C allocator is now serving for this thread.
inline thread_local const void* operatorCaller = nullptr;

inline void NoteAllocation() {
    if (countingAllocations) allocationsCounted.fetch_add(1, std::memory_order_relaxed);
}

// Counts one operator new call made from caller; true when it is the one chosen to fail.
inline bool NewCallFails(const void* caller) {
    const char* code = static_cast<const char*>(caller);
    if (!countingAllocations || code < __executable_start || code >= etext) return false;
    const long number = newCallsCounted.fetch_add(1, std::memory_order_relaxed) + 1;
    return number == failingNewCall.load(std::memory_order_relaxed);
}

inline void* MallocFor(std::size_t size, const void* caller) {
    operatorCaller = caller;
    void* block = std::malloc(size > 0 ? size : 1);
    operatorCaller = nullptr;
    return block;
}

inline void FreeFor(void* block, const void* caller) {
    operatorCaller = caller;
    std::free(block);
    operatorCaller = nullptr;
}

inline void* CountedAllocation(std::size_t size, const void* caller) {
    NoteAllocation();
    if (NewCallFails(caller)) throw std::bad_alloc();
    void* block = MallocFor(size, caller);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

inline void* NothrowAllocation(std::size_t size, const void* caller) noexcept {
    NoteAllocation();
    if (NewCallFails(caller)) return nullptr;
    return MallocFor(size, caller);
}

}  // namespace counting_allocator

// Every form that a sanitizer would otherwise supply is replaced, so that no block made by one
// allocator is released by the other.
void* operator new(std::size_t size) {
    return counting_allocator::CountedAllocation(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return counting_allocator::CountedAllocation(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counting_allocator::NothrowAllocation(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counting_allocator::NothrowAllocation(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}
void operator delete[](void* block) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}
void operator delete(void* block, std::size_t) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}
void operator delete[](void* block, std::size_t) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    counting_allocator::FreeFor(block, __builtin_return_address(0));
}

#ifdef TAMVERO_TEST_SANITIZED

inline std::ptrdiff_t HeapBytesInUse() {
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
}

namespace counting_allocator {
inline long HeapMark() { return 0; }
inline void KeepCallStacks(bool) {}
inline std::string UnbalancedSince(long) {
    return "(the blocks are not kept in a sanitizer build: its allocator counts them)\n";
}
}  // namespace counting_allocator

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace counting_allocator {

constexpr int kFrames = 12;
struct CallStack {
    int count;
    void* frames[kFrames];
};

// One live block: its address, the bytes asked for, its number in order of making, the thread
// that made it, its caller and, when kept, its call stack (an index into stacks, -1 none).
struct Entry {
    void* block;
    std::size_t bytes;
    long serial;
    pid_t thread;
    int stack;
    const void* caller;
};

// One older block released since the mark: the same, with the releasing thread and caller.
struct Release {
    Entry entry;
    CallStack stack;
};

constexpr std::size_t kSlots = std::size_t{1} << 16;  // open addressing, at most half full
constexpr int kStacks = 1 << 14;
constexpr int kReleases = 64;

struct Books {
    Entry slots[kSlots];
    std::size_t used;
    long serial;
    CallStack stacks[kStacks];
    int freeStacks;  // 1 + the first free stack (a list through stacks[i].count), 0 none
    int stacksMade;
    long mark;
    Release releases[kReleases];
    int releaseCount;
    long releasesLeftOut;
};

inline Books books{};
inline std::atomic<std::ptrdiff_t> liveBytes{0};
inline std::atomic<bool> keepStacks{false};
inline std::atomic_flag lock = ATOMIC_FLAG_INIT;
inline thread_local bool inBooks = false;  // the unwinder's own allocations are not booked

struct Locked {
    Locked() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { lock.clear(std::memory_order_release); }
};

inline std::size_t Home(const void* block) {
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(block) >> 4;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40) & (kSlots - 1);
}

inline std::size_t Next(std::size_t slot) { return (slot + 1) & (kSlots - 1); }

inline bool TakeStack(CallStack& stack) {
    if (!keepStacks.load(std::memory_order_relaxed) || inBooks) return false;
    inBooks = true;
    stack.count = backtrace(stack.frames, kFrames);
    inBooks = false;
    return true;
}

inline int KeepStackLocked(const CallStack& stack) {
    int index = books.freeStacks - 1;
    if (index >= 0) {
        books.freeStacks = books.stacks[index].count;
    } else if (books.stacksMade < kStacks) {
        index = books.stacksMade++;
    } else {
        return -1;
    }
    books.stacks[index] = stack;
    return index;
}

inline void DropStackLocked(int index) {
    if (index < 0) return;
    books.stacks[index].count = books.freeStacks;
    books.freeStacks = index + 1;
}

inline void Book(void* block, std::size_t bytes, const void* caller) {
    if (block == nullptr) return;
    CallStack stack;
    const bool withStack = TakeStack(stack);
    const pid_t thread = gettid();
    liveBytes.fetch_add(static_cast<std::ptrdiff_t>(bytes), std::memory_order_relaxed);
    Locked locked;
    if (books.used >= kSlots / 2) {
        std::fputs("counting allocator: too many live blocks to keep\n", stderr);
        std::abort();
    }
    std::size_t slot = Home(block);
    while (books.slots[slot].block != nullptr) slot = Next(slot);
    const int kept = withStack ? KeepStackLocked(stack) : -1;
    books.slots[slot] = Entry{block, bytes, ++books.serial, thread, kept, caller};
    ++books.used;
}

// Takes block's entry out of the books (the entries behind it moved back so that every entry
// stays reachable from its home slot); false when the block is not booked.
inline bool TakeOutLocked(void* block, Entry& taken) {
    std::size_t slot = Home(block);
    while (books.slots[slot].block != block) {
        if (books.slots[slot].block == nullptr) return false;
        slot = Next(slot);
    }
    taken = books.slots[slot];
    std::size_t hole = slot;
    for (std::size_t next = Next(hole); books.slots[next].block != nullptr; next = Next(next)) {
        const std::size_t home = Home(books.slots[next].block);
        // The entry at next must stay put when its home lies cyclically in (hole, next].
        const bool homeBetween =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeBetween) {
            books.slots[hole] = books.slots[next];
            hole = next;
        }
    }
    books.slots[hole].block = nullptr;
    --books.used;
    return true;
}

// Takes block out of the books and returns the bytes it was booked with (0 for null).
inline std::size_t Unbook(void* block, const void* caller) {
    if (block == nullptr) return 0;
    Entry taken{};
    bool older = false;
    {
        Locked locked;
        if (!TakeOutLocked(block, taken)) return 0;
        DropStackLocked(taken.stack);
        older = taken.serial <= books.mark;
    }
    liveBytes.fetch_sub(static_cast<std::ptrdiff_t>(taken.bytes), std::memory_order_relaxed);
    if (older) {
        Release release{taken, {0, {}}};
        release.entry.thread = gettid();
        release.entry.caller = caller;
        TakeStack(release.stack);
        Locked locked;
        if (books.releaseCount < kReleases) {
            books.releases[books.releaseCount++] = release;
        } else {
            ++books.releasesLeftOut;
        }
    }
    return taken.bytes;
}

inline const void* CallerOr(const void* own) {
    return operatorCaller != nullptr ? operatorCaller : own;
}

}  // namespace counting_allocator

inline std::ptrdiff_t HeapBytesInUse() { return counting_allocator::liveBytes.load(); }

// Default visibility, stated because some of the C library's declarations come out hidden, and a
// library the program loads must reach these too.
#define TAMVERO_TEST_EXPORT __attribute__((visibility("default")))
extern "C" {
TAMVERO_TEST_EXPORT void* malloc(std::size_t size) {
    counting_allocator::NoteAllocation();
    void* block = __libc_malloc(size);
    counting_allocator::Book(block, size,
                             counting_allocator::CallerOr(__builtin_return_address(0)));
    return block;
}
TAMVERO_TEST_EXPORT void* calloc(std::size_t count, std::size_t size) {
    counting_allocator::NoteAllocation();
    void* block = __libc_calloc(count, size);
    counting_allocator::Book(block, count * size, __builtin_return_address(0));
    return block;
}
TAMVERO_TEST_EXPORT void* realloc(void* block, std::size_t size) {
    counting_allocator::NoteAllocation();
    const void* caller = __builtin_return_address(0);
    // The old block leaves the books before it can be released, so that a block another thread
    // then gets at its address is booked in its own right; a failed realloc leaves the old block
    // in place, booked again.
    const std::size_t oldBytes = counting_allocator::Unbook(block, caller);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) {
        counting_allocator::Book(block, oldBytes, caller);
        return nullptr;
    }
    counting_allocator::Book(moved, size, caller);
    return moved;
}
TAMVERO_TEST_EXPORT void* memalign(std::size_t alignment, std::size_t size) {
    counting_allocator::NoteAllocation();
    void* block = __libc_memalign(alignment, size);
    counting_allocator::Book(block, size, __builtin_return_address(0));
    return block;
}
TAMVERO_TEST_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
TAMVERO_TEST_EXPORT int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    *block = memalign(alignment, size);
    return *block != nullptr ? 0 : 12;
}
TAMVERO_TEST_EXPORT void free(void* block) {
    counting_allocator::Unbook(block, counting_allocator::CallerOr(__builtin_return_address(0)));
    __libc_free(block);
}
}

namespace counting_allocator {

// From now on the blocks booked count as made since the mark, and the release of every block
// booked before it is noted; returns the mark for UnbalancedSince.
inline long HeapMark() {
    Locked locked;
    books.mark = books.serial;
    books.releaseCount = 0;
    books.releasesLeftOut = 0;
    return books.mark;
}

// Whether each block made from now on keeps its whole call stack (slow: the stack is unwound at
// every allocation), or only its caller.
inline void KeepCallStacks(bool keep) {
    if (keep) {
        inBooks = true;
        void* frame[1];
        backtrace(frame, 1);  // the unwinder is loaded before the first stack is taken
        inBooks = false;
    }
    keepStacks = keep;
}

// "name+offset (module)" of a code address, demangled where the module names it.
inline std::string CodeAt(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) return "?";
    const char* module = info.dli_fname != nullptr ? info.dli_fname : "?";
    if (const char* slash = std::strrchr(module, '/')) module = slash + 1;
    char text[512];
    const char* base = static_cast<const char*>(info.dli_fbase);
    if (info.dli_sname == nullptr) {
        std::snprintf(text, sizeof text, "%s+0x%tx", module,
                      static_cast<const char*>(address) - base);
        return text;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::snprintf(text, sizeof text, "%s+0x%tx (%s)",
                  status == 0 && demangled != nullptr ? demangled : info.dli_sname,
                  static_cast<const char*>(address) - static_cast<const char*>(info.dli_saddr),
                  module);
    std::free(demangled);
    return text;
}

inline void Describe(std::string& out, const Entry& entry, const CallStack* stack, pid_t tester,
                     const char* what) {
    char line[160];
    std::snprintf(line, sizeof line, "  %zu bytes (block %ld), %s by thread %d%s, at ", entry.bytes,
                  entry.serial, what, static_cast<int>(entry.thread),
                  entry.thread == tester ? " (the test's)" : "");
    out += line;
    out += CodeAt(entry.caller) + "\n";
    if (stack == nullptr) return;
    for (int f = 0; f < stack->count; ++f) out += "      " + CodeAt(stack->frames[f]) + "\n";
}

// The blocks made since mark that are still live, and the older blocks released since, each with
// its size, thread and caller (and call stack where kept). Call it on the thread under test.
inline std::string UnbalancedSince(long mark) {
    const pid_t tester = gettid();
    Entry made[64];
    CallStack madeStacks[64];
    int madeCount = 0;
    long madeLeftOut = 0;
    std::ptrdiff_t madeBytes = 0;
    Release released[kReleases];
    int releasedCount = 0;
    long releasedLeftOut = 0;
    {
        Locked locked;
        for (const Entry& entry : books.slots) {
            if (entry.block == nullptr || entry.serial <= mark) continue;
            madeBytes += static_cast<std::ptrdiff_t>(entry.bytes);
            if (madeCount == 64) {
                ++madeLeftOut;
                continue;
            }
            madeStacks[madeCount].count = 0;
            if (entry.stack >= 0) madeStacks[madeCount] = books.stacks[entry.stack];
            made[madeCount++] = entry;
        }
        releasedCount = books.releaseCount;
        releasedLeftOut = books.releasesLeftOut;
        for (int i = 0; i < releasedCount; ++i) released[i] = books.releases[i];
    }
    std::ptrdiff_t releasedBytes = 0;
    for (int i = 0; i < releasedCount; ++i) {
        releasedBytes += static_cast<std::ptrdiff_t>(released[i].entry.bytes);
    }
    std::string out =
        "blocks made since the mark and still live: " + std::to_string(madeBytes) + " bytes\n";
    for (int i = 0; i < madeCount; ++i) {
        Describe(out, made[i], madeStacks[i].count > 0 ? &madeStacks[i] : nullptr, tester, "made");
    }
    if (madeLeftOut > 0) out += "  (" + std::to_string(madeLeftOut) + " more)\n";
    out += "blocks made before the mark and released since: " + std::to_string(releasedBytes) +
           " bytes\n";
    for (int i = 0; i < releasedCount; ++i) {
        const Release& release = released[i];
        Describe(out, release.entry, release.stack.count > 0 ? &release.stack : nullptr, tester,
                 "released");
    }
    if (releasedLeftOut > 0) out += "  (" + std::to_string(releasedLeftOut) + " more)\n";
    return out;
}

}  // namespace counting_allocator

#endif
