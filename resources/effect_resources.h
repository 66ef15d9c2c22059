#pragma once

// The module's resources: dialog 101, icon group 104 with its four images, the manifest and the
// version block, as the binary records the windowing layer reads, compiled into the library.

#include <cstddef>
#include <cstdint>
#include <span>

struct ModuleResource {
    uint16_t type;  // RT_DIALOG, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION
    uint16_t id;
    uint16_t language;  // 1033 English (US), 1040 Italian
    const uint8_t* bytes;
    std::size_t size;
};

inline constexpr uint16_t RESOURCE_TYPE_ICON = 3;
inline constexpr uint16_t RESOURCE_TYPE_DIALOG = 5;
inline constexpr uint16_t RESOURCE_TYPE_GROUP_ICON = 14;
inline constexpr uint16_t RESOURCE_TYPE_VERSION = 16;
inline constexpr uint16_t RESOURCE_TYPE_MANIFEST = 24;
inline constexpr uint16_t LANGUAGE_ENGLISH_US = 1033;
inline constexpr uint16_t LANGUAGE_ITALIAN = 1040;

// Every resource of the module, in a fixed order.
std::span<const ModuleResource> EffectResources();
