/*
 * Carries out the library's attach: the built-in resource list is turned into the windowing
 * layer's table and registered under the module handle, BLAS is set up, and DllMain then stores
 * the handle that dialog creation and unloading read.
 */
#include "host/effect_module.h"

#include <vector>

#include "platform/linalg/linalg_threads.h"
#include "platform/win32/tamvero_win32.h"
#include "resources/effect_resources.h"

HINSTANCE moduleHandle = nullptr;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    // Other reasons, detach included, leave the stored handle unchanged.
    if (reason == DLL_PROCESS_ATTACH) moduleHandle = module;
    return TRUE;
}

namespace {

void RegisterEffectResources(HINSTANCE module) {
    std::vector<TAMVERO_RESOURCE> entries;
    for (const ModuleResource& resource : EffectResources()) {
        entries.push_back(TAMVERO_RESOURCE{MAKEINTRESOURCEA(resource.type),
                                           MAKEINTRESOURCEA(resource.id), resource.language,
                                           resource.bytes, static_cast<DWORD>(resource.size)});
    }
    TamveroRegisterResources(module, entries.data(), static_cast<UINT>(entries.size()));
}

}  // namespace

void AttachEffectModule(HINSTANCE module) {
    RegisterEffectResources(module);
    linalg_use_one_thread();
    linalg_map_work_memory();
    DllMain(module, DLL_PROCESS_ATTACH, nullptr);
}
