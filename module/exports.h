// SPDX-License-Identifier: MIT
// What leaves the library: the entry point and the three filter operations,
// at the ordinals that TarnSmp.def fixes.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"
#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Identifies the file on request->fileHandle and fills request->info.
extern "C" TARN_EXPORT std::int32_t TARN_CALL fltInfo(InfoRequest* request);
// Loads the file request->fileName into the host's target, row by row.
extern "C" TARN_EXPORT std::int32_t TARN_CALL fltLoad(LoadRequest* request);
// Saves request->bitmap as the file request->fileName.
extern "C" TARN_EXPORT std::int32_t TARN_CALL fltSave(SaveRequest* request);
