// SPDX-License-Identifier: MIT
// libsmptool_images.so: PNG and TIFF, with libpng and libtiff, for smptool to
// load when it first reads or writes such a file.
#include "abi/toolkit_abi.h"
#include "tools/smptool/formats/grey_png.h"
#include "tools/smptool/formats/image_formats.h"
#include "tools/smptool/formats/png_file.h"
#include "tools/smptool/formats/tiff_file.h"

extern "C" TARN_EXPORT const tarn::smptool::ImageFormatFunctions* tarnSmptoolImagesPlugin() {
    using namespace tarn::smptool;
    static const ImageFormatFunctions functions{readPng, writePng, readTiff, writeTiff, countTiffPages, writeGreyPng};
    return &functions;
}
