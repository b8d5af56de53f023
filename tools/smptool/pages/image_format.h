// SPDX-License-Identifier: MIT
// The formats a page is read from or written to, by name only: what each
// one is, which files are its and who reads and writes it are the format
// table's (formats/format_table.h). Documents name their output with it.
#pragma once

namespace tarn::smptool {

enum class ImageFormat { Smp, Pbm, Pgm, Png, Tiff, Pdf };

}  // namespace tarn::smptool
