// SPDX-License-Identifier: MIT
// The host's handle on the filter module: loads the library at run time by
// path and resolves its exports, as the toolkit's host does.
#pragma once

#include <memory>
#include <string>

#include "abi/toolkit_abi.h"

namespace tarn::host {

using FltInfoFunction = std::int32_t(TARN_CALL*)(InfoRequest* request);
using FltLoadFunction = std::int32_t(TARN_CALL*)(LoadRequest* request);
using FltSaveFunction = std::int32_t(TARN_CALL*)(SaveRequest* request);
using FaxOfferFunction = std::int32_t(TARN_CALL*)(const HostBitmap* bitmap, std::int32_t format, const void* data,
                                                  std::int32_t size);
using FaxWithdrawFunction = std::int32_t(TARN_CALL*)();

class FilterModule {
public:
    // Loads the module at `path`. On failure returns null and says why in `error`.
    static std::unique_ptr<FilterModule> load(const std::string& path, std::string& error);
    ~FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    FltInfoFunction fltInfo() const { return fltInfo_; }
    FltLoadFunction fltLoad() const { return fltLoad_; }
    FltSaveFunction fltSave() const { return fltSave_; }
    const std::string& path() const { return path_; }
    // The stream offer of the fax library the module itself loaded (so that
    // its faxSave sees the offer), or null, both or neither, when that
    // library has none: then every save codes its bitmap.
    FaxOfferFunction faxOfferCodedStream() const { return faxOffer_; }
    FaxWithdrawFunction faxWithdrawCodedStream() const { return faxWithdraw_; }

private:
    FilterModule() = default;
    void* library_ = nullptr;
    FltInfoFunction fltInfo_ = nullptr;
    FltLoadFunction fltLoad_ = nullptr;
    FltSaveFunction fltSave_ = nullptr;
    FaxOfferFunction faxOffer_ = nullptr;
    FaxWithdrawFunction faxWithdraw_ = nullptr;
    std::string path_;
};

// Where a library the host loads at run time is found: next to the running
// program, then in the library folder of an installed tree (../lib); the
// first of the two when neither exists.
std::string runtimeFilePath(const std::string& fileName);

// Where a host finds the module when it is not told: runtimeFilePath of the
// module's file name.
std::string defaultModulePath();

// The module's file name on this platform.
const char* moduleFileName();

}  // namespace tarn::host
