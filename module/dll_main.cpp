// SPDX-License-Identifier: MIT
// The library entry point. Loading the module sets nothing up: every piece of
// module-wide state is static data with its initial value, and contexts are
// made on each thread's first use.
#include "module/exports.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
