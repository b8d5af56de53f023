// SPDX-License-Identifier: MIT
// The built TarnSmp.dll as any Windows host finds it: loaded with
// LoadLibraryA, every export found both by name and by ordinal.
#include <gtest/gtest.h>

#include <windows.h>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::test {
namespace {

struct Export {
    const char* name;
    WORD ordinal;
};

constexpr Export EXPORTS[] = {{"DllMain", 1}, {"fltInfo", 100}, {"fltLoad", 101}, {"fltSave", 102}};

FARPROC byOrdinal(HMODULE library, WORD ordinal) {
    return GetProcAddress(library, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
}

TEST(ModuleLibrary, EveryExportIsFoundByNameAndByOrdinal) {
    HMODULE library = LoadLibraryA(host::defaultModulePath().c_str());
    ASSERT_NE(library, nullptr) << "error " << GetLastError();
    for (const Export& entry : EXPORTS) {
        const FARPROC named = GetProcAddress(library, entry.name);
        EXPECT_NE(named, nullptr) << entry.name;
        EXPECT_EQ(named, byOrdinal(library, entry.ordinal)) << entry.name;
    }
    for (WORD ordinal = 2; ordinal < 100; ++ordinal) {  // nothing between the entry point and the filter
        EXPECT_EQ(byOrdinal(library, ordinal), nullptr) << ordinal;
    }
    EXPECT_EQ(GetProcAddress(library, "fltInfo@4"), nullptr);  // no decorated names
    char name[MAX_PATH] = {};
    GetModuleFileNameA(library, name, MAX_PATH);
    EXPECT_NE(std::string(name).find("TarnSmp.dll"), std::string::npos) << name;
    FreeLibrary(library);
}

}  // namespace
}  // namespace tarn::test
