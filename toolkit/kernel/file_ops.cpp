// SPDX-License-Identifier: MIT
#include "toolkit/kernel/file_ops.h"

#include "abi/toolkit_abi.h"

#include <fcntl.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn::kernel {

namespace {

#if defined(_WIN32)
using Position = long long;

int nativeOpen(const char* name, int flags, int mode) { return _open(name, flags, mode); }
long long nativeRead(int fd, void* buffer, std::int32_t count) {
    return _read(fd, buffer, static_cast<unsigned>(count));
}
long long nativeWrite(int fd, const void* buffer, std::int32_t count) {
    return _write(fd, buffer, static_cast<unsigned>(count));
}
Position nativeSeek(int fd, Position offset, int whence) { return _lseeki64(fd, offset, whence); }
int nativeClose(int fd) { return _close(fd); }

constexpr int READ_ONLY = _O_RDONLY;
constexpr int WRITE_ONLY = _O_WRONLY;
constexpr int READ_WRITE = _O_RDWR;
constexpr int APPEND = _O_APPEND;
constexpr int CREATE = _O_CREAT;
constexpr int TRUNCATE = _O_TRUNC;
constexpr int EXCLUSIVE = _O_EXCL;
// Data files are never translated: newline conversion would corrupt them.
constexpr int ALWAYS = _O_BINARY;
constexpr int MODE_WRITABLE = _S_IREAD | _S_IWRITE;
constexpr int MODE_READ_ONLY = _S_IREAD;
#else
using Position = off_t;

int nativeOpen(const char* name, int flags, int mode) { return ::open(name, flags, static_cast<mode_t>(mode)); }
long long nativeRead(int fd, void* buffer, std::int32_t count) {
    return ::read(fd, buffer, static_cast<std::size_t>(count));
}
long long nativeWrite(int fd, const void* buffer, std::int32_t count) {
    return ::write(fd, buffer, static_cast<std::size_t>(count));
}
Position nativeSeek(int fd, Position offset, int whence) { return ::lseek(fd, offset, whence); }
int nativeClose(int fd) { return ::close(fd); }

constexpr int READ_ONLY = O_RDONLY;
constexpr int WRITE_ONLY = O_WRONLY;
constexpr int READ_WRITE = O_RDWR;
constexpr int APPEND = O_APPEND;
constexpr int CREATE = O_CREAT;
constexpr int TRUNCATE = O_TRUNC;
constexpr int EXCLUSIVE = O_EXCL;
// Handles are the module's own; a program the host starts must not inherit them.
constexpr int ALWAYS = O_CLOEXEC;
// Created files get these, less the process umask.
constexpr int MODE_WRITABLE = 0666;
constexpr int MODE_READ_ONLY = 0444;
#endif

constexpr std::int32_t ACCESS_MODE_MASK = 0x0003;

// The native open flags for the Windows C-runtime ones, or -1 for an access
// mode that does not exist. Text/binary and other hints are dropped.
int nativeOpenFlags(std::int32_t accessFlags) {
    int flags = ALWAYS;
    switch (accessFlags & ACCESS_MODE_MASK) {
        case KRN_O_RDONLY: flags |= READ_ONLY; break;
        case KRN_O_WRONLY: flags |= WRITE_ONLY; break;
        case KRN_O_RDWR: flags |= READ_WRITE; break;
        default: return -1;
    }
    if ((accessFlags & KRN_O_APPEND) != 0) flags |= APPEND;
    // Asked to create a file, the kernel makes it anew: an existing file is
    // emptied, so that what is written then is the whole file.
    if ((accessFlags & KRN_O_CREAT) != 0) flags |= CREATE | TRUNCATE;
    if ((accessFlags & KRN_O_TRUNC) != 0) flags |= TRUNCATE;
    if ((accessFlags & KRN_O_EXCL) != 0) flags |= EXCLUSIVE;
    return flags;
}

// A file created without the write permission is created read-only.
int nativeMode(std::int32_t permissionFlags) {
    return (permissionFlags & KRN_S_IWRITE) != 0 ? MODE_WRITABLE : MODE_READ_ONLY;
}

}  // namespace

std::int32_t openFile(const char* name, std::int32_t accessFlags, std::int32_t permissionFlags) {
    if (name == nullptr) {
        return -1;
    }
    const int flags = nativeOpenFlags(accessFlags);
    if (flags < 0) {
        return -1;
    }
    int fd;
    do {
        fd = nativeOpen(name, flags, nativeMode(permissionFlags));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

std::int32_t readFile(std::int32_t handle, void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::int32_t total = 0;
    while (total < count) {
        const long long got = nativeRead(handle, bytes + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) {
            break;  // end of file
        }
        total += static_cast<std::int32_t>(got);
    }
    return total;
}

std::int32_t writeFile(std::int32_t handle, const void* buffer, std::int32_t count) {
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::int32_t total = 0;
    while (total < count) {
        const long long put = nativeWrite(handle, bytes + total, count - total);
        if (put < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (put == 0) {
            break;  // no progress: report the short count rather than spin
        }
        total += static_cast<std::int32_t>(put);
    }
    return total;
}

std::int32_t seekFile(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    int whence;
    switch (origin) {
        case KRN_SEEK_SET: whence = SEEK_SET; break;
        case KRN_SEEK_CUR: whence = SEEK_CUR; break;
        case KRN_SEEK_END: whence = SEEK_END; break;
        default: return -1;
    }
    // From the start the target is the offset itself and always fits; from
    // elsewhere it may not, and then the old position is put back.
    Position previous = 0;
    if (whence != SEEK_SET) {
        previous = nativeSeek(handle, 0, SEEK_CUR);
        if (previous < 0) {
            return -1;
        }
    }
    const Position now = nativeSeek(handle, offset, whence);
    if (now < 0) {
        return -1;
    }
    if (now > INT32_MAX) {
        nativeSeek(handle, previous, SEEK_SET);
        return -1;
    }
    return static_cast<std::int32_t>(now);
}

std::int32_t closeFile(std::int32_t handle) { return nativeClose(handle) == 0 ? 0 : -1; }

}  // namespace tarn::kernel
