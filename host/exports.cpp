// The library's two exported entries and its load-time attach. Every other symbol stays hidden.

#include "host/effect_module.h"
#include "host/plugin.h"
#include "platform/win32/tamvero_win32.h"

#define EFFECT_EXPORT extern "C" __attribute__((visibility("default")))

EFFECT_EXPORT ZQEffect* WINAPI LoadEffect(HostCallback callback, int32_t hostValue,
                                          HWND parentWindow) {
    return LoadEffectObject(callback, hostValue, parentWindow);
}

EFFECT_EXPORT void WINAPI ZQVELTDefProps(char* nameOut, int32_t* typeOut, DefaultProps* propsOut) {
    DescribeEffect(nameOut, typeOut, propsOut);
}

namespace {

// What the system loader does on attach: the module's handle is the address it is mapped at.
__attribute__((constructor)) void AttachAtLoad() {
    AttachEffectModule(TamveroModuleFromAddress(reinterpret_cast<const void*>(&AttachAtLoad)));
}

__attribute__((destructor)) void DetachAtUnload() {
    TamveroUnregisterResources(moduleHandle);
    DllMain(moduleHandle, DLL_PROCESS_DETACH, nullptr);
}

// The exports must keep the host's function types.
[[maybe_unused]] constexpr LoadEffectFunction LOAD_EFFECT_CHECK = &LoadEffect;
[[maybe_unused]] constexpr ZQVELTDefPropsFunction DEF_PROPS_CHECK = &ZQVELTDefProps;

}  // namespace
