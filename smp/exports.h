// SPDX-License-Identifier: MIT
// The library entry point; the filter operations are declared beside their code.
#pragma once

#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
