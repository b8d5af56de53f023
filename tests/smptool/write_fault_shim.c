// SPDX-License-Identifier: MIT
// A disk that fills up, for smptool run as a program (LD_PRELOAD, Linux):
// writes into files under one folder fail as a real full disk fails them,
// so that every writer, libraries included, is tried at every point.
//
//   TARN_FAULT_FOLDER  the folder watched (its files, at any depth, and
//                      unnamed files made in it); nothing else is touched
//   TARN_FAULT_ROOM    bytes of room left: the write that passes it is cut
//                      short there, every later one fails
//   TARN_FAULT_WRITE   the N-th write call (from 1) fails, and every later one
//   TARN_FAULT_ERRNO   the error they fail with (ENOSPC unless set)
//   TARN_FAULT_SYNC    set: every fsync and fdatasync fails with EIO
//   TARN_FAULT_CLOSE   the N-th close fails with EIO (the file is closed)
//   TARN_FAULT_COUNT   a file that, at exit, gets "writes bytes closes"
//
// stdio writes through glibc's own internal calls, which no shim sees: for
// a FILE, the fault is made real by putting /dev/full under its descriptor,
// so stdio meets ENOSPC wherever it next hands data to the system.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_FD 4096

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t once = PTHREAD_ONCE_INIT;
static char folder[PATH_MAX];
static size_t folderLength;
static long long room = -1;   // -1: no limit
static long long failAt = 0;  // 0: no call fails
static long long closeAt = 0;
static int failErrno = ENOSPC;
static int failSync = 0;
static const char* countPath;
static long long writes, bytes, closes;
static int full;                 // the disk has filled
static char redirected[MAX_FD];  // descriptors with /dev/full put under them

static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static ssize_t (*realWritev)(int, const struct iovec*, int);
static ssize_t (*realPwritev)(int, const struct iovec*, int, off_t);
static size_t (*realFwrite)(const void*, size_t, size_t, FILE*);
static int (*realFputs)(const char*, FILE*);
static int (*realFputc)(int, FILE*);
static int (*realFflush)(FILE*);
static int (*realVfprintf)(FILE*, const char*, va_list);
static int (*realFclose)(FILE*);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realClose)(int);

static long long number(const char* name, long long otherwise) {
    const char* text = getenv(name);
    return text != NULL && *text != '\0' ? atoll(text) : otherwise;
}

static void setUp(void) {
    realWrite = dlsym(RTLD_NEXT, "write");
    realPwrite = dlsym(RTLD_NEXT, "pwrite64");
    realWritev = dlsym(RTLD_NEXT, "writev");
    realPwritev = dlsym(RTLD_NEXT, "pwritev64");
    realFwrite = dlsym(RTLD_NEXT, "fwrite");
    realFputs = dlsym(RTLD_NEXT, "fputs");
    realFputc = dlsym(RTLD_NEXT, "fputc");
    realFflush = dlsym(RTLD_NEXT, "fflush");
    realVfprintf = dlsym(RTLD_NEXT, "vfprintf");
    realFclose = dlsym(RTLD_NEXT, "fclose");
    realFsync = dlsym(RTLD_NEXT, "fsync");
    realFdatasync = dlsym(RTLD_NEXT, "fdatasync");
    realClose = dlsym(RTLD_NEXT, "close");
    const char* watched = getenv("TARN_FAULT_FOLDER");
    if (watched != NULL && realpath(watched, folder) != NULL) {
        folderLength = strlen(folder);
        folder[folderLength++] = '/';
        folder[folderLength] = '\0';
    }
    room = number("TARN_FAULT_ROOM", -1);
    failAt = number("TARN_FAULT_WRITE", 0);
    closeAt = number("TARN_FAULT_CLOSE", 0);
    failErrno = (int)number("TARN_FAULT_ERRNO", ENOSPC);
    failSync = getenv("TARN_FAULT_SYNC") != NULL;
    countPath = getenv("TARN_FAULT_COUNT");
}

static void start(void) { pthread_once(&once, setUp); }

static int watched(int fd) {
    start();
    if (fd < 0 || folderLength == 0) return 0;
    if (fd < MAX_FD && redirected[fd]) return 1;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = '\0';
    return strncmp(target, folder, folderLength) == 0;
}

// How many of `size` bytes about to go to a watched file still fit: all of
// them, some (the disk fills during this write) or none (it is full).
static size_t fitting(size_t size) {
    pthread_mutex_lock(&lock);
    ++writes;
    size_t fit = size;
    if (full || (failAt > 0 && writes >= failAt)) {
        fit = 0;
    } else if (room >= 0 && (long long)size > room) {
        fit = (size_t)room;
    }
    if (room >= 0) room -= (long long)fit;
    bytes += (long long)fit;
    if (fit < size) full = 1;
    pthread_mutex_unlock(&lock);
    return fit;
}

static ssize_t refuse(void) {
    errno = failErrno;
    return -1;
}

ssize_t write(int fd, const void* data, size_t size) {
    if (!watched(fd)) return realWrite(fd, data, size);
    const size_t fit = fitting(size);
    if (fit == 0 && size > 0) return refuse();
    return realWrite(fd, data, fit);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
    if (!watched(fd)) return realPwrite(fd, data, size, at);
    const size_t fit = fitting(size);
    if (fit == 0 && size > 0) return refuse();
    return realPwrite(fd, data, fit, at);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) { return pwrite64(fd, data, size, at); }

// A vector write that does not all fit writes what fits of it as one.
static ssize_t vectorWrite(int fd, const struct iovec* parts, int count, off_t at, int positioned) {
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += parts[i].iov_len;
    const size_t fit = fitting(size);
    if (fit == 0 && size > 0) return refuse();
    if (fit == size) return positioned ? realPwritev(fd, parts, count, at) : realWritev(fd, parts, count);
    char* joined = malloc(fit);
    if (joined == NULL) return refuse();
    size_t used = 0;
    for (int i = 0; i < count && used < fit; ++i) {
        const size_t part = parts[i].iov_len < fit - used ? parts[i].iov_len : fit - used;
        memcpy(joined + used, parts[i].iov_base, part);
        used += part;
    }
    const ssize_t written = positioned ? realPwrite(fd, joined, fit, at) : realWrite(fd, joined, fit);
    free(joined);
    return written;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (!watched(fd)) return realWritev(fd, parts, count);
    return vectorWrite(fd, parts, count, 0, 0);
}

ssize_t pwritev64(int fd, const struct iovec* parts, int count, off_t at) {
    if (!watched(fd)) return realPwritev(fd, parts, count, at);
    return vectorWrite(fd, parts, count, at, 1);
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) { return pwritev64(fd, parts, count, at); }

// Once the disk is full, the stream's descriptor writes into /dev/full.
static void fillUnder(FILE* stream) {
    const int fd = fileno(stream);
    if (fd < 0 || fd >= MAX_FD || redirected[fd]) return;
    const int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (device < 0) return;
    dup3(device, fd, O_CLOEXEC);
    realClose(device);
    redirected[fd] = 1;
}

static int fullNow(void) {
    pthread_mutex_lock(&lock);
    const int now = full;
    pthread_mutex_unlock(&lock);
    return now;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (!watched(fileno(stream)) || size == 0) return realFwrite(data, size, count, stream);
    const size_t total = size * count;
    const size_t fit = fitting(total);
    if (fit == total) return realFwrite(data, size, count, stream);
    const size_t first = realFwrite(data, 1, fit, stream);
    fillUnder(stream);
    const size_t rest = first == fit ? realFwrite((const char*)data + fit, 1, total - fit, stream) : 0;
    return (first + rest) / size;
}

int fputs(const char* text, FILE* stream) {
    if (!watched(fileno(stream))) return realFputs(text, stream);
    return fwrite(text, 1, strlen(text), stream) == strlen(text) ? 1 : EOF;
}

int fputc(int c, FILE* stream) {
    if (!watched(fileno(stream))) return realFputc(c, stream);
    const unsigned char byte = (unsigned char)c;
    return fwrite(&byte, 1, 1, stream) == 1 ? byte : EOF;
}

int putc(int c, FILE* stream) { return fputc(c, stream); }

// Formatted output goes through fwrite, so that its bytes count and fail
// as the rest do (the fortified form too).
int vfprintf(FILE* stream, const char* format, va_list arguments) {
    if (!watched(fileno(stream))) return realVfprintf(stream, format, arguments);
    char text[4096];
    const int length = vsnprintf(text, sizeof text, format, arguments);
    if (length < 0 || (size_t)length >= sizeof text) return -1;
    return fwrite(text, 1, (size_t)length, stream) == (size_t)length ? length : -1;
}

int fprintf(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = vfprintf(stream, format, arguments);
    va_end(arguments);
    return length;
}

int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
    (void)flag;
    va_list arguments;
    va_start(arguments, format);
    const int length = vfprintf(stream, format, arguments);
    va_end(arguments);
    return length;
}

int fflush(FILE* stream) {
    start();
    if (stream != NULL && watched(fileno(stream)) && fullNow()) fillUnder(stream);
    return realFflush(stream);
}

int fclose(FILE* stream) {
    const int fd = fileno(stream);
    const int mine = watched(fd);
    if (mine && fullNow()) fillUnder(stream);
    const int closed = realFclose(stream);
    if (mine && fd >= 0 && fd < MAX_FD) redirected[fd] = 0;
    return closed;
}

int fsync(int fd) {
    if (failSync && watched(fd)) {
        errno = EIO;
        return -1;
    }
    return realFsync(fd);
}

int fdatasync(int fd) {
    if (failSync && watched(fd)) {
        errno = EIO;
        return -1;
    }
    return realFdatasync(fd);
}

int close(int fd) {
    if (!watched(fd)) return realClose(fd);
    pthread_mutex_lock(&lock);
    const int fail = ++closes == closeAt;
    pthread_mutex_unlock(&lock);
    if (fd < MAX_FD) redirected[fd] = 0;
    const int closed = realClose(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return closed;
}

__attribute__((destructor)) static void tellCounts(void) {
    if (countPath == NULL) return;
    FILE* out = fopen(countPath, "w");
    if (out == NULL) return;
    fprintf(out, "%lld %lld %lld\n", writes, bytes, closes);
    realFclose(out);
}
