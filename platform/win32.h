// SPDX-License-Identifier: MIT
// The one include for Windows services. On Windows these are the system's own;
// natively they come from our stand-in, which offers the same names with the
// behaviour the module relies on.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/linux/win_standin.h"
#endif
