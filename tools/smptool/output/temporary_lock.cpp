// SPDX-License-Identifier: MIT
#include "tools/smptool/output/temporary_lock.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/output/system_error.h"
#include "tools/smptool/output/temporary_names.h"

namespace tarn::smptool {

namespace {

// A fresh name is random: a clash is all but impossible, and a few tries
// are plenty even then.
constexpr int NAME_ATTEMPTS = 4;

#ifdef _WIN32
// Windows locks are mandatory: a lock on the data would stop the writers'
// own handles. One byte far past any end is locked instead, which no write
// ever touches.
OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}
#endif

}  // namespace

void closeNativeFile(NativeFile file) {
    if (file == NO_FILE) return;
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(file));
#else
    close(static_cast<int>(file));
#endif
}

bool lockForWriter(NativeFile file) {
#ifdef _WIN32
    OVERLAPPED at = lockedByte();
    return LockFileEx(reinterpret_cast<HANDLE>(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
#else
    // Waits: a cleanup holds its shared lock only while it looks.
    for (;;) {
        if (flock(static_cast<int>(file), LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
#endif
}

bool createHeldTemporary(const std::string& finalPath, HeldTemporary& held, std::string& error) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string path = temporaryNameFor(finalPath);
#ifdef _WIN32
        // Shared for reading, writing and deleting: the writers open it by
        // name, and publishing renames it while this handle is open.
        HANDLE handle = CreateFileW(host::systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            error = systemError();
            return false;
        }
        const NativeFile file = reinterpret_cast<NativeFile>(handle);
        lockForWriter(file);
        FILE_STANDARD_INFO info{};
        const bool removed = GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) != 0 &&
                             info.DeletePending != FALSE;
#else
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = systemError();
            return false;
        }
        const NativeFile file = fd;
        lockForWriter(file);
        // A cleanup that found the file in the moment before the lock took
        // it for abandoned and removed it: start again under a new name.
        struct stat info;
        const bool removed = fstat(fd, &info) == 0 && info.st_nlink == 0;
#endif
        if (removed) {
            closeNativeFile(file);
            continue;
        }
        held.path = path;
        held.file = file;
        return true;
    }
    error = "no free temporary name";
    return false;
}

AbandonedCheck removeIfAbandoned(const std::string& path, std::string& error) {
#ifdef _WIN32
    const std::wstring name = host::systemPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return AbandonedCheck::NotProven;
    }
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return AbandonedCheck::NotProven;
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0 || info.nNumberOfLinks != 1) return AbandonedCheck::NotProven;
    OVERLAPPED at = lockedByte();
    if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) == 0) {
        return GetLastError() == ERROR_LOCK_VIOLATION ? AbandonedCheck::Live : AbandonedCheck::NotProven;
    }
    // The name goes when this handle closes, the lock still held until then.
    if (DeleteFileW(name.c_str()) != 0) return AbandonedCheck::Removed;
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return AbandonedCheck::NotProven;
    error = systemError();
    return AbandonedCheck::Failed;
#else
    struct stat named;
    if (lstat(path.c_str(), &named) != 0) return AbandonedCheck::NotProven;
    // Not a folder, link or device; made by this user; not linked elsewhere
    // by anyone who wanted to keep it.
    if (!S_ISREG(named.st_mode) || named.st_uid != geteuid() || named.st_nlink != 1) return AbandonedCheck::NotProven;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return AbandonedCheck::NotProven;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return AbandonedCheck::NotProven;
    }
    // Shared, never waiting: a writer holds it exclusively. Held until the
    // file is gone, so that a writer that has only just made the file sees,
    // once it has its lock, that the file lost its name, and makes another.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? AbandonedCheck::Live : AbandonedCheck::NotProven;
    }
    if (unlink(path.c_str()) == 0) return AbandonedCheck::Removed;
    if (errno == ENOENT) return AbandonedCheck::NotProven;
    error = systemError();
    return AbandonedCheck::Failed;
#endif
}

}  // namespace tarn::smptool
