// SPDX-License-Identifier: MIT
// Every recording-kernel test starts from a fresh log, files and counters.
#pragma once

#include "support/recording_kernel.h"

#include <gtest/gtest.h>

namespace tarn::test {

class RecordingKernel : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
};

}  // namespace tarn::test
