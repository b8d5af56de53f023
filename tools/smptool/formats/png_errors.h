// SPDX-License-Identifier: MIT
// How smptool's libpng readers and writers hear libpng: its errors end the
// call (a longjmp back to the caller's setjmp) with words kept here, and its
// warnings are not told.
#pragma once

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace tarn::smptool
