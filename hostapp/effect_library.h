#pragma once

#include <string>

#include "host/effect_interface.h"

// The effect library opened with dlopen and its two exported entries. The host uses nothing else
// of the library: everything further goes through the effect's table and the callback.
class EffectLibrary {
public:
    EffectLibrary() = default;
    ~EffectLibrary();
    EffectLibrary(const EffectLibrary&) = delete;
    EffectLibrary& operator=(const EffectLibrary&) = delete;

    // Opens the library and resolves LoadEffect and ZQVELTDefProps; false with a one-line message
    // when the file cannot be loaded or lacks either entry.
    bool Open(const std::string& path, std::string& error);

    // What ZQVELTDefProps says before any effect exists.
    struct Description {
        std::string name;
        int32_t typeCode = 0;
        DefaultProps defaults{};
    };
    Description Describe() const;

    LoadEffectFunction loadEffect() const { return loadEffect_; }

private:
    void* handle_ = nullptr;
    LoadEffectFunction loadEffect_ = nullptr;
    ZQVELTDefPropsFunction defProps_ = nullptr;
};

// The library the host loads when --effect is not given: the one built beside this program (its
// path known at build time), else libbrontavelle.so found relative to the executable.
std::string DefaultEffectPath();
