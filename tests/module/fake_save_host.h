// SPDX-License-Identifier: MIT
// A host for saving tests: the row functions of the request, delivering the
// rows of a test image and recording what the module asks of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/toolkit_abi.h"

namespace tarn::test {

struct FakeSaveHost {
    // The image the row functions deliver: `rows` of `rowBytes` bytes each.
    std::vector<std::vector<std::uint8_t>> rows;
    std::int32_t rowBytes = 0;

    // The record the row source refers to: its fifth field is the row count.
    std::int32_t rowSourceRecord[8] = {};
    std::vector<std::uint8_t> rowBuffer;
    std::uint8_t colourInfo[16] = {};

    std::int32_t beginResult = RESULT_OK;
    std::int32_t getRowsFailsAt = -1;  // that row's getRows answers getRowsFailure
    std::int32_t getRowsFailure = 0;
    std::int32_t countAfterFirstRow = -1;  // when >= 0, the row count becomes this after row 0

    // What happened, in order: "beginRows", "getRows 3", "endRows".
    std::vector<std::string> events;
    std::vector<std::intptr_t> beginArgs;  // bitmap, address of the copy, its value, A, mode, C, D
    std::vector<std::intptr_t> getArgs;    // of the last getRows: row count, B, C, D
    std::vector<std::intptr_t> endArgs;    // bitmap, address of the copy

    HostBitmap bitmap{};
    SaveRequest request{};

    FakeSaveHost(const std::string& fileName, std::int32_t format, std::int32_t width,
                 std::vector<std::vector<std::uint8_t>> image);
    FakeSaveHost(const FakeSaveHost&) = delete;
    FakeSaveHost& operator=(const FakeSaveHost&) = delete;
    ~FakeSaveHost();

private:
    std::string fileName_;
};

}  // namespace tarn::test
