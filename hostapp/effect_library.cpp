#include "hostapp/effect_library.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

EffectLibrary::~EffectLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool EffectLibrary::Open(const std::string& path, std::string& error) {
    // A bare file name would make dlopen search the system's library path; the host loads exactly
    // the file it was given.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load effect library " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    loadEffect_ = reinterpret_cast<LoadEffectFunction>(dlsym(handle_, LOAD_EFFECT_EXPORT));
    defProps_ = reinterpret_cast<ZQVELTDefPropsFunction>(dlsym(handle_, DEF_PROPS_EXPORT));
    if (loadEffect_ == nullptr || defProps_ == nullptr) {
        error = "effect library " + path + " does not export " +
                (loadEffect_ == nullptr && defProps_ == nullptr
                     ? std::string(LOAD_EFFECT_EXPORT) + " and " + DEF_PROPS_EXPORT
                     : std::string(loadEffect_ == nullptr ? LOAD_EFFECT_EXPORT : DEF_PROPS_EXPORT));
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

EffectLibrary::Description EffectLibrary::Describe() const {
    Description description;
    // The name field is 12 bytes in the host protocol; the buffer is larger and zeroed so that a
    // longer or unterminated name is still read safely.
    char name[64] = {};
    int32_t typeCode = 0;
    DefaultProps defaults{};
    defProps_(name, &typeCode, &defaults);
    description.name.assign(name, strnlen(name, sizeof name - 1));
    description.typeCode = typeCode;
    description.defaults = defaults;
    return description;
}

std::string DefaultEffectPath() {
    namespace fs = std::filesystem;
#ifdef TAMVERO_BUILT_EFFECT_PATH
    if (fs::exists(TAMVERO_BUILT_EFFECT_PATH)) return TAMVERO_BUILT_EFFECT_PATH;
#endif
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path folder = executable.parent_path();
        for (const fs::path& candidate :
             {folder / "libbrontavelle.so", folder / ".." / "host" / "libbrontavelle.so",
              folder / ".." / "lib" / "libbrontavelle.so"})
            if (fs::exists(candidate)) return candidate.lexically_normal().string();
    }
#ifdef TAMVERO_BUILT_EFFECT_PATH
    return TAMVERO_BUILT_EFFECT_PATH;
#else
    return "libbrontavelle.so";
#endif
}
