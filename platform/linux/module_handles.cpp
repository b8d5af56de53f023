// SPDX-License-Identifier: MIT
// Module handles: the dynamic loader's handles stand for Windows module handles.
#include "platform/linux/win_standin.h"

#include <dlfcn.h>

extern "C" {

TARN_WIN_API HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) {
        // The main program's handle; the reference it holds lasts as long as
        // the process, as the executable does.
        static void* const mainProgram = dlopen(nullptr, RTLD_LAZY);
        return static_cast<HMODULE>(mainProgram);
    }
    // Only a library already loaded; the reference the lookup takes is given
    // back at once, since GetModuleHandle does not pin a module either.
    void* const library = dlopen(moduleName, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(library);
    return static_cast<HMODULE>(library);
}

}  // extern "C"
