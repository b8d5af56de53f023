/* SPDX-License-Identifier: MIT */
/* The libtiff side of process_bench: the work of `smptool convert` done by a
 * plain C program with libtiff as its codec, written the way a careful C
 * programmer would (one read of the input, one write of the output, the
 * coded stream decoded straight from memory, the output published durably
 * as smptool publishes it), so that the whole process of ours is timed
 * against a lean one doing the same work.
 *
 *   libtiff_convert smp2pbm  IN.smp OUT.pbm    G4 SMP data decoded, written as P4
 *   libtiff_convert smp2tiff IN.smp OUT.tif    ... and written as a G4 TIFF
 *   libtiff_convert pbm2smp  IN.pbm OUT.smp    a P4 bitmap coded G4 into an SMP file
 *
 * Only what the benchmark feeds it is handled: G4 SMP files whose width is
 * a multiple of 8 and P4 files with a plain header. Exit status 0 on success. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#define SMP_HEADER_SIZE 70

/* A TIFF held in memory, behind TIFFClientOpen. */
typedef struct {
    uint8_t* bytes;
    size_t size;
    size_t capacity;
    size_t position;
} Memory;

static tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    Memory* m = (Memory*)handle;
    size_t count = m->position < m->size ? m->size - m->position : 0;
    if ((size_t)size < count) count = (size_t)size;
    memcpy(buffer, m->bytes + m->position, count);
    m->position += count;
    return (tmsize_t)count;
}

static tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
    Memory* m = (Memory*)handle;
    size_t end = m->position + (size_t)size;
    if (end > m->capacity) {
        size_t capacity = m->capacity * 2 > end ? m->capacity * 2 : end;
        uint8_t* grown = realloc(m->bytes, capacity);
        if (grown == NULL) return 0;
        m->bytes = grown;
        m->capacity = capacity;
    }
    memcpy(m->bytes + m->position, buffer, (size_t)size);
    m->position = end;
    if (end > m->size) m->size = end;
    return size;
}

static toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    Memory* m = (Memory*)handle;
    if (whence == SEEK_SET) m->position = (size_t)offset;
    if (whence == SEEK_CUR) m->position += (size_t)offset;
    if (whence == SEEK_END) m->position = m->size + (size_t)offset;
    return m->position;
}

static int memoryClose(thandle_t handle) {
    (void)handle;
    return 0;
}

static toff_t memorySize(thandle_t handle) { return ((Memory*)handle)->size; }

static int memoryMap(thandle_t handle, void** base, toff_t* size) {
    Memory* m = (Memory*)handle;
    *base = m->bytes;
    *size = m->size;
    return 1;
}

static void memoryUnmap(thandle_t handle, void* base, toff_t size) {
    (void)handle;
    (void)base;
    (void)size;
}

/* smptool publishes an output durably: its data is flushed before it takes
 * its name, and the folder after. The same is done here, so that both
 * programs do the same work: the file is written under a temporary name,
 * fdatasync'ed, renamed into place and its folder fsync'ed. */
static char temporaryName[4096];

static int openOutput(const char* path) {
    snprintf(temporaryName, sizeof temporaryName, "%s.libtiff-tmp", path);
    return open(temporaryName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

static int publishOutput(const char* path) {
    int fd = open(temporaryName, O_WRONLY);
    int ok = fd >= 0 && fdatasync(fd) == 0;
    if (fd >= 0) close(fd);
    ok = ok && rename(temporaryName, path) == 0;
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash != NULL) {
        *slash = '\0';
    } else {
        strcpy(folder, ".");
    }
    int dir = open(folder, O_RDONLY | O_DIRECTORY);
    ok = ok && dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    return ok;
}

static int fail(const char* what) {
    fprintf(stderr, "libtiff_convert: %s\n", what);
    return 1;
}

static void put16(uint8_t* p, unsigned value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
}

static void put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

static unsigned get16(const uint8_t* p) { return (unsigned)(p[0] | (p[1] << 8)); }

/* A little-endian TIFF directory entry of one SHORT or LONG. */
static uint8_t* putEntry(uint8_t* p, unsigned tag, unsigned type, uint32_t value) {
    put16(p, tag);
    put16(p + 2, type);
    put32(p + 4, 1);
    if (type == 3) {
        put32(p + 8, 0);
        put16(p + 8, value);
    } else {
        put32(p + 8, value);
    }
    return p + 12;
}

/* The image of an SMP file: its G4 stream, decoded by libtiff from a TIFF
 * made around it in memory (8-byte header, the stream, one directory). */
static int readSmp(const char* path, uint32_t* width, uint32_t* height, uint8_t** rows, size_t headroom) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return fail("cannot open the input");
    struct stat st;
    uint8_t header[SMP_HEADER_SIZE];
    if (fstat(fd, &st) != 0 || st.st_size <= SMP_HEADER_SIZE ||
        read(fd, header, SMP_HEADER_SIZE) != SMP_HEADER_SIZE) {
        close(fd);
        return fail("not an SMP file");
    }
    if (get16(header + 28) != 3) {
        close(fd);
        return fail("not G4 SMP data");
    }
    *width = get16(header + 31) * 8;
    *height = get16(header + 33);
    size_t coded = (size_t)st.st_size - SMP_HEADER_SIZE;
    enum { ENTRIES = 8 };
    size_t directory = 8 + coded + (coded & 1);
    Memory m = {0};
    m.size = m.capacity = directory + 2 + ENTRIES * 12 + 4;
    m.bytes = malloc(m.size);
    if (m.bytes == NULL) return fail("out of memory");
    ssize_t got = read(fd, m.bytes + 8, coded);
    close(fd);
    if (got != (ssize_t)coded) return fail("cannot read the input");
    memcpy(m.bytes, "II*\0", 4);
    put32(m.bytes + 4, (uint32_t)directory);
    uint8_t* p = m.bytes + directory;
    put16(p, ENTRIES);
    p += 2;
    p = putEntry(p, TIFFTAG_IMAGEWIDTH, 4, *width);
    p = putEntry(p, TIFFTAG_IMAGELENGTH, 4, *height);
    p = putEntry(p, TIFFTAG_BITSPERSAMPLE, 3, 1);
    p = putEntry(p, TIFFTAG_COMPRESSION, 3, COMPRESSION_CCITTFAX4);
    p = putEntry(p, TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE);
    p = putEntry(p, TIFFTAG_STRIPOFFSETS, 4, 8);
    p = putEntry(p, TIFFTAG_ROWSPERSTRIP, 4, *height);
    p = putEntry(p, TIFFTAG_STRIPBYTECOUNTS, 4, (uint32_t)coded);
    put32(p, 0);

    TIFF* tif = TIFFClientOpen("smp", "rc", &m, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                               memoryMap, memoryUnmap);
    if (tif == NULL) {
        free(m.bytes);
        return fail("libtiff cannot open the stream");
    }
    size_t size = (size_t)(*width / 8) * *height;
    *rows = malloc(headroom + size);
    int ok = *rows != NULL && TIFFReadEncodedStrip(tif, 0, *rows + headroom, (tmsize_t)size) == (tmsize_t)size;
    TIFFClose(tif);
    free(m.bytes);
    return ok ? 0 : fail("libtiff cannot decode the stream");
}

static int smpToPbm(const char* in, const char* out) {
    uint32_t width, height;
    uint8_t* rows;
    enum { HEADROOM = 32 };
    if (readSmp(in, &width, &height, &rows, HEADROOM) != 0) return 1;
    /* The header goes right before the rows, so that one write does it all. */
    char header[HEADROOM];
    int length = snprintf(header, sizeof header, "P4\n%u %u\n", width, height);
    uint8_t* start = rows + HEADROOM - length;
    memcpy(start, header, (size_t)length);
    size_t total = (size_t)length + (size_t)(width / 8) * height;
    int fd = openOutput(out);
    int ok = fd >= 0 && write(fd, start, total) == (ssize_t)total;
    if (fd >= 0 && close(fd) != 0) ok = 0;
    ok = ok && publishOutput(out);
    free(rows);
    return ok ? 0 : fail("cannot write the output");
}

static int smpToTiff(const char* in, const char* out) {
    uint32_t width, height;
    uint8_t* rows;
    if (readSmp(in, &width, &height, &rows, 0) != 0) return 1;
    int fd = openOutput(out);
    TIFF* tif = fd >= 0 ? TIFFFdOpen(fd, temporaryName, "w") : NULL;
    if (tif == NULL) {
        free(rows);
        return fail("cannot create the output");
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    size_t size = (size_t)(width / 8) * height;
    int ok = TIFFWriteEncodedStrip(tif, 0, rows, (tmsize_t)size) == (tmsize_t)size;
    ok = TIFFWriteDirectory(tif) == 1 && ok;
    TIFFClose(tif);
    ok = ok && publishOutput(out);
    free(rows);
    return ok ? 0 : fail("cannot write the output");
}

/* A P4 file's next header number. */
static long pbmNumber(const uint8_t** p, const uint8_t* end) {
    while (*p < end && (**p == ' ' || **p == '\n' || **p == '\t' || **p == '\r')) ++*p;
    long value = -1;
    while (*p < end && **p >= '0' && **p <= '9') value = (value < 0 ? 0 : value * 10) + (*(*p)++ - '0');
    return value;
}

static int pbmToSmp(const char* in, const char* out) {
    int fd = open(in, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return fail("cannot open the input");
    uint8_t* file = malloc((size_t)st.st_size);
    if (file == NULL || read(fd, file, (size_t)st.st_size) != st.st_size) return fail("cannot read the input");
    close(fd);
    const uint8_t* p = file + 2;
    const uint8_t* end = file + st.st_size;
    long width = pbmNumber(&p, end);
    long height = pbmNumber(&p, end);
    if (file[0] != 'P' || file[1] != '4' || width < 8 || width % 8 != 0 || height < 1 || p >= end) {
        return fail("not a P4 file this benchmark makes");
    }
    ++p;
    size_t size = (size_t)(width / 8) * (size_t)height;
    if ((size_t)(end - p) < size) return fail("the P4 file is short");

    Memory m = {0};
    TIFF* tif = TIFFClientOpen("smp", "w", &m, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                               memoryMap, memoryUnmap);
    if (tif == NULL) return fail("libtiff cannot open a memory file");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)height);
    /* The strip is written from offset 8 of the memory file. */
    tmsize_t written = TIFFWriteEncodedStrip(tif, 0, (void*)p, (tmsize_t)size);
    uint64_t* counts = NULL;
    uint64_t* offsets = NULL;
    int ok = written == (tmsize_t)size && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 &&
             TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1;
    size_t codedSize = ok ? (size_t)counts[0] : 0;
    size_t codedAt = ok ? (size_t)offsets[0] : 0;

    uint8_t header[SMP_HEADER_SIZE] = {0};
    static const uint8_t fixed[] = {0, 0, 'X', 'i', 'o', 'n', 'i', 'c', 's', ' ', 'F', 0x1B, 0x7F, 0, 27, 0, 27, 0, 1, 0, 1, 0};
    memcpy(header, fixed, sizeof fixed);
    put16(header + 28, 3);
    put16(header + 31, (unsigned)(width / 8));
    put16(header + 33, (unsigned)height);
    put32(header + 35, 0xFFFFFFFFu);
    put32(header + 39, (uint32_t)((width / 8) * height));
    put16(header + 43, 27);
    header[45] = 0x19;
    put16(header + 46, 2);
    header[50] = 0x1A;
    put16(header + 51, 2);
    header[55] = 0x1B;
    put16(header + 56, 1);
    header[58] = 0x30;
    header[59] = 0x1D;
    put16(header + 60, 1);
    header[63] = 0x1E;
    put16(header + 64, 4);

    if (ok) {
        int target = openOutput(out);
        struct iovec pieces[2] = {{header, SMP_HEADER_SIZE}, {m.bytes + codedAt, codedSize}};
        ok = target >= 0 && writev(target, pieces, 2) == (ssize_t)(SMP_HEADER_SIZE + codedSize);
        if (target >= 0 && close(target) != 0) ok = 0;
        ok = ok && publishOutput(out);
    }
    TIFFClose(tif);
    free(m.bytes);
    free(file);
    return ok ? 0 : fail("cannot write the output");
}

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: libtiff_convert smp2pbm|smp2tiff|pbm2smp IN OUT");
    if (strcmp(argv[1], "smp2pbm") == 0) return smpToPbm(argv[2], argv[3]);
    if (strcmp(argv[1], "smp2tiff") == 0) return smpToTiff(argv[2], argv[3]);
    if (strcmp(argv[1], "pbm2smp") == 0) return pbmToSmp(argv[2], argv[3]);
    return fail("unknown conversion");
}
