// SPDX-License-Identifier: MIT
// Preloaded into smptool by the shell tests (LD_PRELOAD) to make any folder
// look like one on a file system without unnamed files (NFS, old kernels):
// open(O_TMPFILE) fails with EOPNOTSUPP, as there, so that every output
// takes a hidden temporary name. Each refusal adds a line to the file that
// NO_UNNAMED_FILES_LOG names, so that a test can show it was in force.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

bool refused(int flags) {
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) != O_TMPFILE) return false;
    if (const char* log = std::getenv("NO_UNNAMED_FILES_LOG"); log != nullptr) {
        using RealOpen = int (*)(const char*, int, ...);
        static const auto real = reinterpret_cast<RealOpen>(dlsym(RTLD_NEXT, "open"));
        const int fd = real(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const ssize_t written = write(fd, "refused\n", 8);
            (void)written;
            close(fd);
        }
    }
    errno = EOPNOTSUPP;
    return true;
#else
    (void)flags;
    return false;
#endif
}

// The mode argument is there only when the flags create a file.
mode_t modeOf(int flags, va_list arguments) {
#ifdef O_TMPFILE
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return va_arg(arguments, mode_t);
#else
    if ((flags & O_CREAT) != 0) return va_arg(arguments, mode_t);
#endif
    return 0;
}

template <typename Real>
Real next(const char* name) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Exported in place of libc's, whatever the build's default visibility.
#define TARN_INTERPOSED __attribute__((visibility("default")))

extern "C" {

TARN_INTERPOSED int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

TARN_INTERPOSED int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

TARN_INTERPOSED int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    if (refused(flags)) return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

}  // extern "C"
