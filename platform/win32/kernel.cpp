// Kernel services: MulDiv, the calling thread's last error, thread ids and the millisecond clock.
#include <dlfcn.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/win32/internal.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    const int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // Round to the nearest, halves away from zero: compare twice the remainder with the divisor.
    const int64_t twiceRemainder = remainder < 0 ? -2 * remainder : 2 * remainder;
    const int64_t divisorMagnitude =
        denominator < 0 ? -static_cast<int64_t>(denominator) : denominator;
    if (twiceRemainder >= divisorMagnitude) {
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    }
    if (quotient > INT32_MAX || quotient < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(quotient);
}

DWORD WINAPI GetLastError(void) { return lastError; }

VOID WINAPI SetLastError(DWORD errorCode) { lastError = errorCode; }

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD WINAPI GetTickCount(void) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

VOID WINAPI Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HINSTANCE TamveroModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return nullptr;
    }
    return static_cast<HINSTANCE>(info.dli_fbase);
}

namespace {
struct ModuleSearch {
    const char* name;
    void* base;
};

// Matches a loaded object by its file name (the whole path or its last component); the program
// itself is the first object and has an empty name.
int matchModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    bool found = false;
    if (search->name == nullptr) {
        found = true;
    } else {
        const char* slash = strrchr(path, '/');
        const char* last = slash != nullptr ? slash + 1 : path;
        found =
            path[0] != '\0' && (strcmp(path, search->name) == 0 || strcmp(last, search->name) == 0);
    }
    if (!found) {
        return 0;
    }
    Dl_info where{};
    if (dladdr(info->dlpi_phdr, &where) != 0) {
        search->base = where.dli_fbase;
    }
    return 1;
}
}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    ModuleSearch search{moduleName, nullptr};
    dl_iterate_phdr(matchModule, &search);
    if (search.base == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return static_cast<HMODULE>(search.base);
}
