#pragma once

#include "platform/win32/windows.h"

// The library's module handle, kept at process attach. The chart's window class, dialog 101 and
// icon group 104 are looked up under it.
extern HINSTANCE moduleHandle;

// The library's entry point: with DLL_PROCESS_ATTACH it keeps the module handle. Returns TRUE for
// every reason.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// What the system loader does when it maps the library, done by the load-time initialiser (and by
// tests that link the frame statically): registers the module's resource table under module with
// the windowing layer, keeps BLAS single-threaded so that it never starts threads under Process,
// has BLAS map its work memory now rather than on the first block, then runs DllMain with
// DLL_PROCESS_ATTACH.
void AttachEffectModule(HINSTANCE module);
