// SPDX-License-Identifier: MIT
// Loads the built filter module the way a host does.
#pragma once

#include "toolkit/hostlib/filter_module.h"

namespace tarn::test {

// The module beside the test executable (both are built into bin/), loaded
// once; a test that cannot have it fails.
const host::FilterModule& builtModule();

}  // namespace tarn::test
