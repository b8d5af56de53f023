// SPDX-License-Identifier: MIT
#include "support/module_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tarn::test {

// Loads the filter module on the first call, hands out that same module afterwards, and throws
// when there is none.
const host::FilterModule& builtModule() {
    static std::unique_ptr<host::FilterModule> module = [] {
        std::string error;
        auto loaded = host::FilterModule::load(host::defaultModulePath(), error);
        if (loaded == nullptr) ADD_FAILURE() << "cannot load the module: " << error;
        return loaded;
    }();
    // A failed load is kept as null, so later calls throw without loading again or adding the
    // error text again.
    if (module == nullptr) throw std::runtime_error("module not loaded");
    return *module;
}

}  // namespace tarn::test
