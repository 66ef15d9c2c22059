// Module resources: a table per module handle, filled by the library that owns the module, and the
// platform's resource look-up (type, name, language) over it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "platform/win32/internal.h"

using namespace tamvero_win32;

namespace {

// A resource type or name: an integer id or an upper-case string, as the platform compares them.
struct ResourceKey {
    bool isId = true;
    WORD id = 0;
    std::string text;

    bool operator==(const ResourceKey& other) const {
        // Only the member picked by isId takes part, so an id never equals a string, not even id 5
        // and the text "5".
        return isId == other.isId && (isId ? id == other.id : text == other.text);
    }
};

ResourceKey keyOf(LPCSTR value) {
    ResourceKey key;
    // An integer id travels in the pointer value itself and must not be read as a string, so this
    // test has to come before value[0]. Null passes it as id 0.
    if (IS_INTRESOURCE(value)) {
        key.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(value));
        return key;
    }
    if (value[0] == '#') {
        // "#101" yields the same key as MAKEINTRESOURCEA(101). Without digits after the # the id
        // is 0, and the cast keeps the low 16 bits.
        key.id = static_cast<WORD>(std::strtoul(value + 1, nullptr, 10));
        return key;
    }
    key.isId = false;
    for (const char* c = value; *c != '\0'; ++c) {
        // Stored and requested names are both folded here, so operator== can compare plainly. The
        // unsigned char cast keeps bytes from 0x80 up in the range toupper accepts.
        key.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    }
    return key;
}

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    std::vector<uint8_t> bytes;
};

struct ResourceTables {
    std::mutex mutex;
    // Entries are held by pointer because an entry's address is its HRSRC: the vector may grow
    // without moving them.
    std::map<HINSTANCE, std::vector<std::unique_ptr<ResourceEntry>>> modules;
};

ResourceTables& tables() {
    // Never destroyed: a module's unload at process exit still reaches it after static destructors.
    static ResourceTables* instance = new ResourceTables;
    return *instance;
}

HINSTANCE moduleOrProgram(HMODULE module) {
    return module != nullptr ? module : GetModuleHandleA(nullptr);
}

// Finds a resource; with no language given, the neutral one first, then US English, then any.
ResourceEntry* findLocked(HMODULE module, LPCSTR type, LPCSTR name, std::optional<WORD> language) {
    if (type == nullptr || name == nullptr) {
        return nullptr;
    }
    // The caller must already hold the table mutex. It is not recursive, so nothing here may take
    // it again.
    auto it = tables().modules.find(moduleOrProgram(module));
    if (it == tables().modules.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const ResourceKey typeKey = keyOf(type);
    const ResourceKey nameKey = keyOf(name);
    ResourceEntry* best = nullptr;
    int bestRank = 4;
    for (auto& entry : it->second) {
        if (!(entry->type == typeKey) || !(entry->name == nameKey)) {
            continue;
        }
        // With a language given, an entry ranks 0 or 4, and since bestRank starts at 4 a wrong
        // language is never chosen. Without one, a name stored in 1040 and 1033 gives ranks 3 and
        // 1, so 1033 wins. Equal ranks keep the entry that comes first in the list.
        int rank = 3;
        if (language) {
            rank = entry->language == *language ? 0 : 4;
        } else if (entry->language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) {
            rank = 0;
        } else if (entry->language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) {
            rank = 1;
        }
        if (rank < bestRank) {
            best = entry.get();
            bestRank = rank;
        }
    }
    if (best == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    return best;
}

// Compares addresses without reading through entry, so a handle whose entry was replaced or
// dropped can be refused instead of followed. The caller holds the mutex.
bool ownsEntry(HMODULE module, const ResourceEntry* entry) {
    auto it = tables().modules.find(moduleOrProgram(module));
    return it != tables().modules.end() &&
           std::any_of(it->second.begin(), it->second.end(),
                       [entry](const auto& e) { return e.get() == entry; });
}

}  // namespace

namespace tamvero_win32 {
const std::vector<uint8_t>* findResourceBytes(HINSTANCE module, LPCSTR type, LPCSTR name) {
    std::lock_guard<std::mutex> lock(tables().mutex);
    ResourceEntry* entry = findLocked(module, type, name, std::nullopt);
    // The pointer outlives the lock: it holds until the entry is replaced or its module
    // unregistered.
    return entry != nullptr ? &entry->bytes : nullptr;
}
void releaseSharedIcons(HINSTANCE module);
}  // namespace tamvero_win32

BOOL TamveroRegisterResources(HINSTANCE module, const TAMVERO_RESOURCE* entries, UINT count) {
    if (module == nullptr || (entries == nullptr && count > 0)) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(tables().mutex);
    auto& list = tables().modules[module];
    for (UINT i = 0; i < count; ++i) {
        const TAMVERO_RESOURCE& source = entries[i];
        if (source.type == nullptr || source.name == nullptr ||
            (source.data == nullptr && source.size > 0)) {
            return FALSE;
        }
        auto entry = std::make_unique<ResourceEntry>();
        entry->type = keyOf(source.type);
        entry->name = keyOf(source.name);
        entry->language = source.language;
        const auto* bytes = static_cast<const uint8_t*>(source.data);
        entry->bytes.assign(bytes, bytes + source.size);
        auto same = std::find_if(list.begin(), list.end(), [&](const auto& e) {
            return e->type == entry->type && e->name == entry->name &&
                   e->language == entry->language;
        });
        // Replacing frees the old entry, so an HRSRC or data pointer taken from it is no longer
        // valid.
        if (same != list.end()) {
            *same = std::move(entry);
        } else {
            list.push_back(std::move(entry));
        }
    }
    return TRUE;
}

BOOL TamveroUnregisterResources(HINSTANCE module) {
    // Runs before the lock is taken: the mutex is not recursive, so a resource look-up made from
    // inside this call would deadlock under it.
    releaseSharedIcons(module);
    std::lock_guard<std::mutex> lock(tables().mutex);
    return tables().modules.erase(module) != 0 ? TRUE : FALSE;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    std::lock_guard<std::mutex> lock(tables().mutex);
    return reinterpret_cast<HRSRC>(findLocked(module, type, name, std::nullopt));
}

HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    std::lock_guard<std::mutex> lock(tables().mutex);
    // Language 0 counts as no preference, so an entry in another language can still be returned.
    return reinterpret_cast<HRSRC>(findLocked(
        module, type, name, language == 0 ? std::nullopt : std::optional<WORD>(language)));
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> lock(tables().mutex);
    auto* entry = reinterpret_cast<ResourceEntry*>(resource);
    if (entry == nullptr || !ownsEntry(module, entry)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The handle is the address of the stored bytes, not a copy, which is why LockResource just
    // hands it back. Callers must not free it.
    return entry->bytes.data();
}

LPVOID WINAPI LockResource(HGLOBAL resourceData) { return resourceData; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> lock(tables().mutex);
    auto* entry = reinterpret_cast<ResourceEntry*>(resource);
    if (entry == nullptr || !ownsEntry(module, entry)) {
        return 0;
    }
    return static_cast<DWORD>(entry->bytes.size());
}
