// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/filter_module.h"

#include "toolkit/hostlib/utf8_path.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarn::host {

namespace {

#if defined(_WIN32)
// Exports are found by ordinal, as the toolkit links to its filters.
constexpr WORD FLT_INFO_ORDINAL = 100;
constexpr WORD FLT_LOAD_ORDINAL = 101;
constexpr WORD FLT_SAVE_ORDINAL = 102;
// The fax library the module imports, and its stream offer.
constexpr const char* FAX_LIBRARY_NAME = "TarnFax.dll";
constexpr WORD FAX_OFFER_ORDINAL = 202;
constexpr WORD FAX_WITHDRAW_ORDINAL = 203;

void* openLibrary(const std::string& path, std::string& error) {
    // The wide call: the path is UTF-8, which the ANSI one would misread.
    HMODULE library = LoadLibraryW(systemPath(path).c_str());
    if (library == nullptr) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}
void* findExport(void* library, WORD ordinal) {
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(library), reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal))));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
// The fax library as the module loaded it; it stays loaded as long as the
// module does, so its handle is not counted.
void* faxLibraryOf(void*) { return reinterpret_cast<void*>(GetModuleHandleA(FAX_LIBRARY_NAME)); }
std::filesystem::path programFolder() {
    // The wide name at any length (the buffer grows until the name fits).
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}
#else
void* openLibrary(const std::string& path, std::string& error) {
    // The module keeps its thread contexts for the life of the process, also
    // across unloading; RTLD_NODELETE keeps it mapped, so they stay reachable.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : ("cannot load " + path);
    }
    return library;
}
void* findExport(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
// dlsym through the module's handle searches the module and then the
// libraries it loaded, the fax library among them.
void* faxLibraryOf(void* library) { return library; }
std::filesystem::path programFolder() {
    std::error_code failure;
    return std::filesystem::read_symlink("/proc/self/exe", failure).parent_path();
}
#endif

}  // namespace

std::unique_ptr<FilterModule> FilterModule::load(const std::string& path, std::string& error) {
    void* library = openLibrary(path, error);
    if (library == nullptr) return nullptr;
    std::unique_ptr<FilterModule> module(new FilterModule());
    module->library_ = library;
    module->path_ = path;
#if defined(_WIN32)
    module->fltInfo_ = reinterpret_cast<FltInfoFunction>(findExport(library, FLT_INFO_ORDINAL));
    module->fltLoad_ = reinterpret_cast<FltLoadFunction>(findExport(library, FLT_LOAD_ORDINAL));
    module->fltSave_ = reinterpret_cast<FltSaveFunction>(findExport(library, FLT_SAVE_ORDINAL));
    if (void* fax = faxLibraryOf(library); fax != nullptr) {
        module->faxOffer_ = reinterpret_cast<FaxOfferFunction>(findExport(fax, FAX_OFFER_ORDINAL));
        module->faxWithdraw_ = reinterpret_cast<FaxWithdrawFunction>(findExport(fax, FAX_WITHDRAW_ORDINAL));
    }
#else
    module->fltInfo_ = reinterpret_cast<FltInfoFunction>(findExport(library, "fltInfo"));
    module->fltLoad_ = reinterpret_cast<FltLoadFunction>(findExport(library, "fltLoad"));
    module->fltSave_ = reinterpret_cast<FltSaveFunction>(findExport(library, "fltSave"));
    void* fax = faxLibraryOf(library);
    module->faxOffer_ = reinterpret_cast<FaxOfferFunction>(findExport(fax, "faxOfferCodedStream"));
    module->faxWithdraw_ = reinterpret_cast<FaxWithdrawFunction>(findExport(fax, "faxWithdrawCodedStream"));
#endif
    // An offer that cannot be withdrawn is never made.
    if (module->faxOffer_ == nullptr || module->faxWithdraw_ == nullptr) {
        module->faxOffer_ = nullptr;
        module->faxWithdraw_ = nullptr;
    }
    if (module->fltInfo_ == nullptr || module->fltLoad_ == nullptr || module->fltSave_ == nullptr) {
        error = path + " does not export fltInfo, fltLoad and fltSave: it is not the SMP filter module";
        return nullptr;
    }
    return module;
}

FilterModule::~FilterModule() {
    if (library_ != nullptr) closeLibrary(library_);
}

const char* moduleFileName() {
#if defined(_WIN32)
    return "TarnSmp.dll";
#else
    return "libTarnSmp.so";
#endif
}

std::string runtimeFilePath(const std::string& fileName) {
    const std::filesystem::path folder = programFolder();
    const std::filesystem::path beside = folder / fileName;
    std::error_code failure;
    if (std::filesystem::exists(beside, failure)) return utf8FromPath(beside);
    const std::filesystem::path installed = folder.parent_path() / "lib" / fileName;
    if (std::filesystem::exists(installed, failure)) return utf8FromPath(installed);
    return utf8FromPath(beside);
}

std::string defaultModulePath() { return runtimeFilePath(moduleFileName()); }

}  // namespace tarn::host
