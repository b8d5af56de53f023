// SPDX-License-Identifier: MIT
// How smptool's libpng readers and writers hear libpng: its errors end the
// call (a longjmp back to the caller's setjmp) with words kept here, and its
// warnings are not told. And the one way a PNG writer opens, ends and
// closes its file.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

// Made just before libpng runs: errno starts clear, so that an errno found
// at a failure is the cause of that failure (libpng's own fwrite or fread
// falling short) and not left over from earlier.
struct PngError {
    char message[256] = "damaged PNG data";
    PngError() { errno = 0; }
};

// libpng's words for a failed fwrite or fread are "Write Error" or "Read
// Error"; where the system gave a reason, that reason is the message.
inline void onPngError(png_structp png, png_const_charp message) {
    const int cause = errno;
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", cause != 0 ? std::strerror(cause) : message);
    png_longjmp(png, 1);
}

inline void onPngWarning(png_structp, png_const_charp) {}

// A libpng write struct and its info, made hearing `error` and destroyed
// together however the write ends. `info` is null when memory ran out.
struct PngWriting {
    PngError error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;

    PngWriting() = default;
    ~PngWriting() { png_destroy_write_struct(&png, &info); }
    PngWriting(const PngWriting&) = delete;
    PngWriting& operator=(const PngWriting&) = delete;
};

// What a PNG write came to once its file is closed: libpng's failure
// first, then the close's (the last buffered bytes go out there).
inline FileOutcome pngWritten(bool written, File file, const PngError& error) {
    const bool closed = std::fclose(file.release()) == 0;
    if (!written) return failure(std::string("cannot write: ") + error.message);
    if (!closed) return failure(std::string("cannot write: ") + std::strerror(errno));
    return success();
}

}  // namespace tarn::smptool
