// Shared internals of the windowing layer; not part of its interface.
#ifndef TAMVERO_PLATFORM_WIN32_INTERNAL_H
#define TAMVERO_PLATFORM_WIN32_INTERNAL_H

#include "platform/win32/tamvero_win32.h"

#endif  // TAMVERO_PLATFORM_WIN32_INTERNAL_H
