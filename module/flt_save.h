// SPDX-License-Identifier: MIT
// Saving: fltSave writes a host bitmap as an SMP file, its rows uncompressed
// (fetched through the host's row functions) or coded by the fax library.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"
#include "module/smp_header.h"

// The compression code a save format is written with, or -1 for a format
// code that saving does not handle.
std::int32_t smpCompressionForFormat(std::int32_t format);

void smpBuildHeader(SaveRequest* request, SmpHeader* header, std::int32_t compression);
std::int32_t smpWriteRows(SaveRequest* request, std::int32_t handle, std::int32_t compression);
std::int32_t smpWriteRaw(SaveRequest* request, std::int32_t handle, std::int32_t bytesPerLine);
std::int32_t smpWriteFax(SaveRequest* request, std::int32_t handle);
