// SPDX-License-Identifier: MIT
// What the module and the toolkit libraries agree on: result and format codes,
// the host's bitmap descriptor and request records, and the operations of the
// kernel library that the module calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Every call that crosses a library boundary uses this convention: stdcall on
// 32-bit Windows (the toolkit's ABI), the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define TARN_CALL __stdcall
#else
#define TARN_CALL
#endif

// Marks a function that a library exports. On Windows the .def files fix the
// export table, so nothing is needed there; natively the libraries are built
// with hidden visibility and only these names are seen from outside.
#if defined(_WIN32)
#define TARN_EXPORT
#else
#define TARN_EXPORT __attribute__((visibility("default")))
#endif

// ---- Result codes -----------------------------------------------------------
constexpr std::int32_t RESULT_OK = 1;
constexpr std::int32_t ERR_NO_MEMORY = -1;
constexpr std::int32_t ERR_FILE_WRITE = -5;
constexpr std::int32_t ERR_FILE_READ = -7;
constexpr std::int32_t ERR_FILE_FORMAT = -9;
constexpr std::int32_t ERR_FILE_OPEN = -10;
constexpr std::int32_t ERR_FILE_CREATE = -14;
constexpr std::int32_t ERR_HOTKEY_CLEAR = -312;
constexpr std::int32_t ERR_HOTKEY_WINDOW = -313;

// ---- Host format codes ------------------------------------------------------
constexpr std::int32_t FMT_SMP = 256;
constexpr std::int32_t FMT_SMP_G3_1D = 257;
constexpr std::int32_t FMT_SMP_G3_2D = 258;
constexpr std::int32_t FMT_SMP_G4 = 259;
constexpr std::int32_t FMT_RAW_G3_1D = 66;
constexpr std::int32_t FMT_RAW_G3_2D = 67;
constexpr std::int32_t FMT_RAW_G4 = 68;
constexpr std::int32_t FMT_RAW_PACKBITS = 87;

// ---- HostBitmap -------------------------------------------------------------
// The descriptor size the module gives for the bitmaps it sets up itself.
constexpr std::int32_t HOST_BITMAP_SIZE = 164;
// flags bit 0: the descriptor owns storage that krnFreeBitmap must release.
constexpr std::uint32_t BITMAP_OWNS_STORAGE = 0x1;
// viewPerspective 1: the first stored row is the top row. Any other value
// means the rows are stored bottom row first.
constexpr std::int32_t VIEW_TOP_DOWN = 1;
constexpr std::int32_t VIEW_BOTTOM_UP = 2;
constexpr std::int32_t BITMAP_MAX_PALETTE = 16;

// Bytes in a stored row of `width` 1-bit pixels: rows are padded to a multiple
// of 4 bytes. Unsigned 32-bit arithmetic, as the toolkit computes it, so that
// any 32-bit width gives the same bits as the host's own computation.
constexpr std::uint32_t paddedRowBytes(std::uint32_t width) { return ((width + 31u) >> 3) & ~3u; }

// Offsets on the 32-bit target in the comments. `height` is the fifth 32-bit
// field: the row functions of saving hand the module a record whose fifth
// field is the row count, and a HostBitmap is such a record.
struct HostBitmap {
    std::uint32_t structSize;                      //   0  size of this descriptor
    std::int32_t bitsPerPixel;                     //   4  1 for every bitmap of this toolkit
    std::int32_t paletteCount;                     //   8  entries used in `palette`
    std::int32_t width;                            //  12  pixels per row
    std::int32_t height;                           //  16  rows
    std::int32_t bytesPerLine;                     //  20  bytes per stored row, a multiple of 4
    std::uint32_t flags;                           //  24  BITMAP_OWNS_STORAGE
    std::int32_t viewPerspective;                  //  28  row order, VIEW_TOP_DOWN or not
    std::int32_t xResolution;                      //  32  dots per inch (low 16 bits used)
    std::int32_t yResolution;                      //  36
    std::uint8_t palette[BITMAP_MAX_PALETTE * 4];  //  40  B, G, R, 0 per entry
    std::int32_t storageSize;                      // 104  bytes at `bits`
    std::int32_t reserved[sizeof(void*) == 4 ? 13 : 11];
    std::uint8_t* bits;  // 160  bytesPerLine * height bytes
};
static_assert(offsetof(HostBitmap, height) == 16);
static_assert(sizeof(void*) != 4 || sizeof(HostBitmap) == 164);
static_assert(sizeof(HostBitmap) <= 164);

// ---- Identification records -------------------------------------------------
// The host's description of a file. Fields marked reserved are the host's and
// are left alone by the module.
struct FileInfo {
    std::int32_t reserved0;
    std::int32_t format;
    std::int32_t reserved1[4];
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    std::int32_t reserved2;
    std::uint32_t imageSize;
    char compressionName[16];
    std::int32_t infoValueA;
    std::int32_t reserved3;
    std::int32_t infoValueB;
    std::int32_t infoValueC;
    std::int32_t xResolution;
    std::int32_t yResolution;
};

struct InfoRequest {
    std::intptr_t reserved0;
    std::int32_t fileHandle;  // opened and kept by the host
    FileInfo* info;
};

// ---- Loading records ----------------------------------------------------------
// The host's description of raw, headerless image data, which a raw-data
// description callback fills for the host's memory loader.
struct RawInfo {
    std::int32_t reserved0;
    std::int32_t format;  // FMT_RAW_*
    std::int32_t width;   // pixels per row
    std::int32_t height;  // rows
    std::int32_t bitsPerPixel;
    std::int32_t reserved1[2];
    std::int32_t headerSize;  // bytes before the coded data: 0, headerless
    std::int32_t rawOptions;  // the loader's option word: 9 for the SMP filter's data
    std::int32_t reserved2[4];
};

using RawInfoCallback = std::int32_t(TARN_CALL*)(std::intptr_t hostValue, RawInfo* info, std::intptr_t userValue);
using RowSinkFunction = std::int32_t(TARN_CALL*)(std::intptr_t sinkContext, HostBitmap* target, const void* row,
                                                 std::int32_t rowFlags, std::int32_t rowIndex, std::int32_t rowCount,
                                                 std::intptr_t sinkUserValue);
using LoadFromMemoryFunction = std::int32_t(TARN_CALL*)(const void* data, HostBitmap* bitmap, std::int32_t structSize,
                                                        std::int32_t mode, std::int32_t reservedA,
                                                        std::int32_t dataSize, std::int32_t reservedB,
                                                        std::int32_t reservedC);
using SetRawInfoCallbackFunction = RawInfoCallback(TARN_CALL*)(RawInfoCallback callback, std::intptr_t userValue);
using GetRawInfoUserValueFunction = std::intptr_t(TARN_CALL*)();

// Row flags handed to the row sink: 0x04 marks the first row, 0x08 the last;
// 0x01, 0x02 and 0x20 are always set.
constexpr std::int32_t ROW_FLAGS_ALWAYS = 0x23;
constexpr std::int32_t ROW_FLAG_FIRST = 0x04;
constexpr std::int32_t ROW_FLAG_LAST = 0x08;

struct LoadRequest {
    std::intptr_t reserved0;
    const char* fileName;
    HostBitmap* target;  // receives the palette and, through the row sink, the rows
    std::intptr_t reserved1;
    RowSinkFunction rowSink;
    std::intptr_t sinkUserValue;
    std::intptr_t reserved2[2];
    LoadFromMemoryFunction loadFromMemory;
    SetRawInfoCallbackFunction setRawInfoCallback;
    GetRawInfoUserValueFunction getRawInfoUserValue;
    std::intptr_t reserved3;
    std::intptr_t sinkContext;
};

// ---- Saving records -----------------------------------------------------------
using BeginRowsFunction = std::int32_t(TARN_CALL*)(HostBitmap* bitmap, void** rowSource, std::intptr_t saveValueA,
                                                   std::int32_t* saveValueB, std::uint8_t** rowBuffer,
                                                   std::int32_t mode, std::intptr_t saveValueC,
                                                   std::intptr_t saveValueD, const std::uint8_t** colourInfo);
using GetRowsFunction = std::int32_t(TARN_CALL*)(HostBitmap* bitmap, void* rowSource, std::uint8_t* rowBuffer,
                                                 std::int32_t rowIndex, std::int32_t rowCount, std::int32_t saveValueB,
                                                 std::intptr_t saveValueC, std::intptr_t saveValueD,
                                                 const std::uint8_t* colourInfo);
using EndRowsFunction = std::int32_t(TARN_CALL*)(HostBitmap* bitmap, void** rowSource, std::int32_t* saveValueB,
                                                 std::uint8_t** rowBuffer, const std::uint8_t** colourInfo);

// In the record the row source refers to, the row count is the fifth 32-bit
// field (where a HostBitmap holds its height); in the colour record, the byte
// at index 10 is below 127 when the 0 bits of the delivered rows are dark.
constexpr int ROW_SOURCE_COUNT_FIELD = 4;
constexpr int COLOUR_INFO_DARK_BYTE = 10;

struct SaveRequest {
    const char* fileName;
    HostBitmap* bitmap;
    std::intptr_t saveValueA;
    std::int32_t format;  // FMT_SMP*; rewritten to FMT_RAW_* for the fax codings
    std::int32_t saveValueB;
    std::intptr_t saveValueC;
    std::intptr_t saveValueD;
    std::intptr_t reserved[4];
    BeginRowsFunction beginRows;
    EndRowsFunction endRows;
    GetRowsFunction getRows;
};

// ---- Kernel library ---------------------------------------------------------
// The default file functions take the C runtime's open flags as the module
// passes them, in their Windows values.
constexpr std::int32_t KRN_O_RDONLY = 0x0000;
constexpr std::int32_t KRN_O_WRONLY = 0x0001;
constexpr std::int32_t KRN_O_RDWR = 0x0002;
constexpr std::int32_t KRN_O_APPEND = 0x0008;
constexpr std::int32_t KRN_O_CREAT = 0x0100;
constexpr std::int32_t KRN_O_TRUNC = 0x0200;
constexpr std::int32_t KRN_O_EXCL = 0x0400;
constexpr std::int32_t KRN_S_IWRITE = 0x0080;
constexpr std::int32_t KRN_S_IREAD = 0x0100;
constexpr std::int32_t KRN_SEEK_SET = 0;
constexpr std::int32_t KRN_SEEK_CUR = 1;
constexpr std::int32_t KRN_SEEK_END = 2;

// krnCreateBitmap source layouts: how the rows of `data` are laid out, or
// that there is no data and the bitmap's storage starts white (for a
// decoder that writes straight into it).
constexpr std::int32_t KRN_SOURCE_NONE = 0;
constexpr std::int32_t KRN_SOURCE_PADDED_ROWS = 1;  // each row padded to a multiple of 4 bytes
constexpr std::int32_t KRN_SOURCE_PACKED_ROWS = 2;  // each row ceil(width * bpp / 8) bytes, no padding

extern "C" {

// Memory. Blocks of both allocators are released with krnFree.
void* TARN_CALL krnAllocZeroed(std::int32_t size, std::int32_t count);
void* TARN_CALL krnAlloc(std::int32_t size);
void TARN_CALL krnFree(void* block);
// The size a block of krnAlloc or krnAllocZeroed was asked for; -1 for null.
// Only for such blocks, not yet released: the host uses it to know how much
// of a buffer the module hands it may be read.
std::int32_t TARN_CALL krnBlockSize(void* block);
std::int32_t TARN_CALL krnInitialize();

// The default file functions, stored in every thread context.
std::int32_t TARN_CALL krnDefaultOpen(const char* fileName, std::int32_t accessFlags, std::int32_t permissionFlags,
                                      std::intptr_t userValue);
std::int32_t TARN_CALL krnDefaultRead(std::int32_t handle, void* buffer, std::int32_t count, std::intptr_t userValue);
std::int32_t TARN_CALL krnDefaultWrite(std::int32_t handle, const void* buffer, std::int32_t count,
                                       std::intptr_t userValue);
std::int32_t TARN_CALL krnDefaultSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin,
                                      std::intptr_t userValue);
std::int32_t TARN_CALL krnDefaultClose(std::int32_t handle, std::intptr_t userValue);

// Bitmaps.
std::int32_t TARN_CALL krnInitBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t width,
                                     std::int32_t height, std::int32_t bitsPerPixel);
std::int32_t TARN_CALL krnSetPalette(HostBitmap* target, const std::uint8_t* entries, std::int32_t count);
std::int32_t TARN_CALL krnCreateBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t sourceLayout,
                                       std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                                       std::int32_t paletteCount, const std::uint8_t* palette,
                                       std::int32_t viewPerspective, const void* data, std::int32_t dataSize);
std::int32_t TARN_CALL krnGetRow(const HostBitmap* bitmap, void* buffer, std::int32_t row, std::int32_t byteCount);
std::int32_t TARN_CALL krnFreeBitmap(HostBitmap* bitmap);
std::int32_t TARN_CALL krnChangeViewPerspective(HostBitmap* destination, HostBitmap* bitmap, std::int32_t structSize,
                                                std::int32_t viewPerspective);

// The fax filter library: writes the whole bitmap, top row first, as one
// headerless stream of the format's coding from the handle's position.
std::int32_t TARN_CALL faxSave(SaveRequest* request, std::int32_t handle, HostBitmap* bitmap, std::intptr_t saveValueA,
                               std::int32_t format, std::int32_t saveValueB, std::intptr_t saveValueC,
                               std::intptr_t saveValueD, std::int32_t optionA, std::int32_t optionB,
                               std::int32_t optionC, std::int32_t optionD);

// A coded stream offered to the next faxSave of this thread, so that a host
// can carry a stream it already holds into the file instead of having the
// bitmap coded again. faxSave takes the offer when it is called on the same
// thread for the very bitmap offered (the same bits pointer, width, height,
// bytes per line and row order) in the offered format (FMT_RAW_G3_1D,
// FMT_RAW_G3_2D or FMT_RAW_G4): it then writes the `size` bytes at `data` as
// they are, in place of the coded bitmap, and the offer is used up. Any other
// faxSave codes the bitmap as ever and leaves the offer alone.
//
// The host vouches for the stream: it must decode, in that coding, to
// exactly the bitmap's pixels, top row first, 0 as white (a host proves it
// by one strict decode before it offers). faxSave checks no more than that
// the size is one such a bitmap could have; a stream it finds implausible is
// not taken. `data` stays the host's and must stay valid until the offer is
// withdrawn. One offer a thread: a new one replaces the last.
// RESULT_OK, or ERR_FILE_FORMAT (nothing offered) for a null bitmap or data,
// a size below 1 or a format that is not a fax coding.
std::int32_t TARN_CALL faxOfferCodedStream(const HostBitmap* bitmap, std::int32_t format, const void* data,
                                           std::int32_t size);
// Withdraws this thread's offer, whether taken or not: 1 when a faxSave took
// it (its bytes were written, or their write failed), 0 when none did or
// nothing was offered. A host withdraws after every save it offered for.
std::int32_t TARN_CALL faxWithdrawCodedStream();

}  // extern "C"
