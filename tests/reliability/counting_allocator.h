#pragma once

// A counting allocator for tests that prove a piece of code allocates nothing, or that many cycles
// leave the heap as they found it. Include this header in exactly one source file of a test
// program: it replaces the program's operator new and delete and, in builds without a sanitizer
// (which brings its own allocator), the C allocator as well, so that allocations made inside
// libraries (the effect library, BLAS, the windowing layer) are seen too.
//
// countingAllocations switches counting on for the calling thread only; every allocation made by
// that thread while it is on adds one to allocationsCounted. HeapBytesInUse() is the size of every
// live heap block of the process, whichever thread made it.
//
// Failure injection: while counting is on, every operator new call of the thread (any form) made
// from the test program's own code adds one to newCallsCounted, and the call whose number equals
// failingNewCall (1 the first, 0 none) fails: the throwing forms throw std::bad_alloc, the nothrow
// forms return null. The effect's engine, frame and chart are linked into the program; the shared
// libraries, the windowing layer among them (it stands in for the operating system, whose calls
// report failure by their result), are neither counted nor failed. The C allocator never fails.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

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

inline std::atomic<std::ptrdiff_t> liveBytes{0};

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

inline void* CountedAllocation(std::size_t size, const void* caller) {
    NoteAllocation();
    if (NewCallFails(caller)) throw std::bad_alloc();
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace counting_allocator

inline std::ptrdiff_t HeapBytesInUse() {
#ifdef TAMVERO_TEST_SANITIZED
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
    return counting_allocator::liveBytes.load();
#endif
}

// Every form that a sanitizer would otherwise supply is replaced, so that no block made by one
// allocator is released by the other.
void* operator new(std::size_t size) {
    return counting_allocator::CountedAllocation(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return counting_allocator::CountedAllocation(size, __builtin_return_address(0));
}
namespace counting_allocator {
inline void* NothrowAllocation(std::size_t size, const void* caller) noexcept {
    NoteAllocation();
    if (NewCallFails(caller)) return nullptr;
    return std::malloc(size > 0 ? size : 1);
}
}  // namespace counting_allocator
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counting_allocator::NothrowAllocation(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counting_allocator::NothrowAllocation(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

#ifndef TAMVERO_TEST_SANITIZED
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace counting_allocator {

// Books a block that the C allocator handed out (null: nothing) and returns it.
inline void* Booked(void* block) {
    if (block != nullptr) {
        liveBytes.fetch_add(static_cast<std::ptrdiff_t>(malloc_usable_size(block)),
                            std::memory_order_relaxed);
    }
    return block;
}

inline void Unbook(void* block) {
    if (block != nullptr) {
        liveBytes.fetch_sub(static_cast<std::ptrdiff_t>(malloc_usable_size(block)),
                            std::memory_order_relaxed);
    }
}

}  // namespace counting_allocator

// Default visibility, stated because some of the C library's declarations come out hidden, and a
// library the program loads must reach these too.
#define TAMVERO_TEST_EXPORT __attribute__((visibility("default")))
extern "C" {
TAMVERO_TEST_EXPORT void* malloc(std::size_t size) {
    counting_allocator::NoteAllocation();
    return counting_allocator::Booked(__libc_malloc(size));
}
TAMVERO_TEST_EXPORT void* calloc(std::size_t count, std::size_t size) {
    counting_allocator::NoteAllocation();
    return counting_allocator::Booked(__libc_calloc(count, size));
}
TAMVERO_TEST_EXPORT void* realloc(void* block, std::size_t size) {
    counting_allocator::NoteAllocation();
    // A failed realloc leaves the old block in place.
    const std::size_t oldSize = block != nullptr ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) return nullptr;
    counting_allocator::liveBytes.fetch_sub(static_cast<std::ptrdiff_t>(oldSize),
                                            std::memory_order_relaxed);
    return counting_allocator::Booked(moved);
}
TAMVERO_TEST_EXPORT void* memalign(std::size_t alignment, std::size_t size) {
    counting_allocator::NoteAllocation();
    return counting_allocator::Booked(__libc_memalign(alignment, size));
}
TAMVERO_TEST_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
TAMVERO_TEST_EXPORT int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    *block = memalign(alignment, size);
    return *block != nullptr ? 0 : 12;
}
TAMVERO_TEST_EXPORT void free(void* block) {
    counting_allocator::Unbook(block);
    __libc_free(block);
}
}
#endif
