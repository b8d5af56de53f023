// SPDX-License-Identifier: MIT
#include "module/fake_save_host.h"

#include <algorithm>

namespace tarn::test {

namespace {

// Stands in for the host during a save: beginRows hands out the row source record, the row buffer
// and the colour information, getRows copies one image row per call, and endRows closes the
// sequence. The functions have no context argument for the test, so they find their host through
// this pointer, which the constructor sets and the destructor clears; only one host can be in use
// at a time. Each call is logged before it can fail, and planned failures come from fields that
// the test sets before the save.
FakeSaveHost* current = nullptr;

std::int32_t TARN_CALL beginRows(HostBitmap* bitmap, void** rowSource, std::intptr_t saveValueA,
                                 std::int32_t* saveValueB, std::uint8_t** rowBuffer, std::int32_t mode,
                                 std::intptr_t saveValueC, std::intptr_t saveValueD, const std::uint8_t** colourInfo) {
    FakeSaveHost& host = *current;
    host.events.push_back("beginRows");
    // Taken before the copy of saveValueB is overwritten below; both its address and its incoming
    // value are kept.
    host.beginArgs = {reinterpret_cast<std::intptr_t>(bitmap),
                      reinterpret_cast<std::intptr_t>(saveValueB),
                      *saveValueB,
                      saveValueA,
                      mode,
                      saveValueC,
                      saveValueD};
    *saveValueB = -1;  // the copy is ours to scribble on; getRows must not see it
    *rowSource = host.rowSourceRecord;
    *rowBuffer = host.rowBuffer.data();
    *colourInfo = host.colourInfo;
    // The outputs are filled in even when this is a planned failure.
    return host.beginResult;
}

std::int32_t TARN_CALL getRows(HostBitmap*, void* rowSource, std::uint8_t* rowBuffer, std::int32_t rowIndex,
                               std::int32_t rowCount, std::int32_t saveValueB, std::intptr_t saveValueC,
                               std::intptr_t saveValueD, const std::uint8_t*) {
    FakeSaveHost& host = *current;
    host.events.push_back("getRows " + std::to_string(rowIndex));
    // Replaced on every call, so after a save it describes the last row asked for.
    host.getArgs = {rowCount, saveValueB, saveValueC, saveValueD};
    // A failing row leaves the buffer as it was, still holding whatever the previous call put
    // there.
    if (rowIndex == host.getRowsFailsAt) return host.getRowsFailure;
    // An index outside the image throws instead of reading past it; a negative one becomes a huge
    // size and throws as well.
    const std::vector<std::uint8_t>& row = host.rows.at(static_cast<std::size_t>(rowIndex));
    std::copy(row.begin(), row.end(), rowBuffer);
    // Changes the count in the record while the save is running, so a test can see whether the
    // module reads it again after row 0.
    if (rowIndex == 0 && host.countAfterFirstRow >= 0) {
        static_cast<std::int32_t*>(rowSource)[ROW_SOURCE_COUNT_FIELD] = host.countAfterFirstRow;
    }
    return RESULT_OK;
}

std::int32_t TARN_CALL endRows(HostBitmap* bitmap, void**, std::int32_t* saveValueB, std::uint8_t**,
                               const std::uint8_t**) {
    FakeSaveHost& host = *current;
    host.events.push_back("endRows");
    host.endArgs = {reinterpret_cast<std::intptr_t>(bitmap), reinterpret_cast<std::intptr_t>(saveValueB)};
    return RESULT_OK;
}

}  // namespace

FakeSaveHost::FakeSaveHost(const std::string& fileName, std::int32_t format, std::int32_t width,
                           std::vector<std::vector<std::uint8_t>> image)
    : rows(std::move(image)), fileName_(fileName) {
    current = this;
    // One bit per pixel, rounded up to whole bytes: width 8 gives 1, width 9 gives (9 + 7) / 8 =
    // 2.
    rowBytes = (width + 7) / 8;
    rowBuffer.assign(static_cast<std::size_t>(rowBytes) + 8, 0);
    // Counted from the member, because the image parameter has already been moved from.
    rowSourceRecord[ROW_SOURCE_COUNT_FIELD] = static_cast<std::int32_t>(rows.size());
    colourInfo[COLOUR_INFO_DARK_BYTE] = 255;  // 0 bits are light: rows go out as delivered
    bitmap.structSize = HOST_BITMAP_SIZE;
    bitmap.bitsPerPixel = 1;
    bitmap.width = width;
    bitmap.height = static_cast<std::int32_t>(rows.size());
    bitmap.viewPerspective = VIEW_TOP_DOWN;
    bitmap.xResolution = 0x10000 + 300;  // only the low 16 bits are saved
    bitmap.yResolution = 200;
    request.fileName = fileName_.c_str();
    request.bitmap = &bitmap;
    // The four save values differ, so one passed in another's place shows up in the recorded
    // arguments.
    request.saveValueA = 0xA1;
    request.format = format;
    request.saveValueB = 0xB2;
    request.saveValueC = 0xC3;
    request.saveValueD = 0xD4;
    request.beginRows = beginRows;
    request.getRows = getRows;
    request.endRows = endRows;
}

FakeSaveHost::~FakeSaveHost() { current = nullptr; }

}  // namespace tarn::test
