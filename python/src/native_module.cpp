// SPDX-License-Identifier: MIT
// tarnsmp._native: the host runtime seen from Python. A FilterModule object
// is the loaded module; its identify, load and save run the host runtime with
// the GIL released, so Python threads load on as many cores as they are. The
// module keeps one context per thread, so those loads never meet. A Bitmap
// is a loaded image whose rows Python reads in place (the buffer protocol),
// with no copy.
#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "module/smp_header.h"
#include "native_operations.h"

namespace py = pybind11;

namespace tarn::python {

namespace {

// A refusal in words, raised in Python as tarnsmp.SmpError (an OSError)
// with the text "NAME: REASON", as smptool says it.
struct SmpFailure {
    std::string name;
    std::string reason;
};

[[noreturn]] void fail(const std::string& name, std::string reason) { throw SmpFailure{name, std::move(reason)}; }

// A Python buffer held for the length of a call and released on every exit.
class HeldBuffer {
public:
    explicit HeldBuffer(const py::object& object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~HeldBuffer() { PyBuffer_Release(&view_); }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

std::unique_ptr<host::FilterModule> openModule(const std::string& path) {
    std::string error;
    std::unique_ptr<host::FilterModule> module = host::FilterModule::load(path, error);
    if (!module) fail(path, "cannot load the filter module: " + error);
    return module;
}

py::dict describe(const host::ImageDescription& d) {
    py::dict facts;
    facts["width"] = d.width;
    facts["height"] = d.height;
    facts["bits_per_pixel"] = d.bitsPerPixel;
    facts["compression"] = d.compression;
    facts["x_resolution"] = d.xResolution;
    facts["y_resolution"] = d.yResolution;
    facts["image_size"] = d.imageSize;
    return facts;
}

// The facts of an SMP file, or None when it is not one.
py::object identify(const host::FilterModule& module, const std::string& path, const std::string& name) {
    host::IdentifyResult identified;
    {
        py::gil_scoped_release released;
        identified = host::identifyFile(module, path);
    }
    switch (identified.status) {
        case host::IdentifyStatus::Smp: return describe(identified.description);
        case host::IdentifyStatus::NotSmp: return py::none();
        case host::IdentifyStatus::CannotOpen: break;
    }
    fail(name, "cannot open: " + identified.reason);
}

// (Bitmap, facts, damaged)
py::tuple load(const host::FilterModule& module, const std::string& path, const std::string& name, bool lenient,
               std::uint64_t maxPixels) {
    LoadedPage page;
    {
        py::gil_scoped_release released;
        page = loadPage(module, path, lenient, maxPixels);
    }
    if (!page.ok) fail(name, page.message);
    py::dict facts = describe(page.description);
    return py::make_tuple(std::move(page.image), facts, page.damaged);
}

void save(const host::FilterModule& module, const std::string& path, const std::string& name, const py::object& rows,
          std::int64_t width, std::int64_t height, std::int64_t stride, std::int32_t xResolution,
          std::int32_t yResolution, host::SmpCompression compression) {
    host::Image image;
    {
        // Copied with the GIL held: no other thread changes the rows meanwhile.
        const HeldBuffer buffer(rows);
        if (std::string refused = imageFromRows(buffer.data(), buffer.size(), width, height, stride, image);
            !refused.empty()) {
            fail(name, refused);
        }
    }
    image.xResolution = xResolution;
    image.yResolution = yResolution;
    std::string refused;
    {
        py::gil_scoped_release released;
        refused = savePage(module, path, image, compression);
    }
    if (!refused.empty()) fail(name, refused);
}

// The packed rows, each (width + 7) / 8 bytes, as one bytes object.
py::bytes packedRows(const host::Image& image) {
    const std::size_t rowBytes = static_cast<std::size_t>((image.width + 7) / 8);
    std::string packed(rowBytes * static_cast<std::size_t>(image.height), '\0');
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::memcpy(packed.data() + rowBytes * static_cast<std::size_t>(y), image.row(y), rowBytes);
    }
    return py::bytes(packed);
}

// The stored rows in place, as one run of bytes: height rows of bytesPerLine
// bytes, each padded to 4 bytes. One contiguous run is what every reader of
// a plain buffer (Pillow, NumPy) takes safely; they slice the rows from it.
py::buffer_info rowsInPlace(host::Image& image) {
    static std::uint8_t noPixels = 0;  // a buffer needs an address even when it has no bytes
    std::uint8_t* data = image.bits.empty() ? &noPixels : image.bits.data();
    return py::buffer_info(data, static_cast<py::ssize_t>(image.bits.size()), true);
}

}  // namespace

}  // namespace tarn::python

PYBIND11_MODULE(_native, m) {
    using namespace tarn;
    using namespace tarn::python;
    m.doc() = "The TarnSmp host runtime: SMP files through the filter module";

    static py::handle smpError = PyErr_NewExceptionWithDoc(
        "tarnsmp.SmpError", "An SMP file that cannot be read or written, in smptool's words.", PyExc_OSError, nullptr);
    m.attr("SmpError") = smpError;
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const SmpFailure& failure) {
            // One argument, the message: an OSError given a file name would
            // print itself in its own words instead.
            const std::string text = failure.name.empty() ? failure.reason : failure.name + ": " + failure.reason;
            PyErr_SetString(smpError.ptr(), text.c_str());
        }
    });

    py::enum_<host::SmpCompression>(m, "Compression")
        .value("NONE", host::SmpCompression::None)
        .value("G3_1D", host::SmpCompression::G3_1D)
        .value("G3_2D", host::SmpCompression::G3_2D)
        .value("G4", host::SmpCompression::G4);

    py::class_<host::Image>(m, "Bitmap", py::buffer_protocol(), "A loaded image; its rows are read in place")
        .def_readonly("width", &host::Image::width)
        .def_readonly("height", &host::Image::height)
        .def_readonly("x_resolution", &host::Image::xResolution)
        .def_readonly("y_resolution", &host::Image::yResolution)
        .def_readonly("bytes_per_line", &host::Image::bytesPerLine)
        .def("tobytes", &packedRows, "The packed rows, (width + 7) // 8 bytes each, as bytes")
        .def_buffer(&rowsInPlace);

    py::class_<host::FilterModule>(m, "FilterModule", "The filter module, loaded from a path")
        .def(py::init(&openModule), py::arg("path"))
        .def_property_readonly("path", &host::FilterModule::path)
        .def("identify", &identify, py::arg("path"), py::arg("name"))
        .def("load", &load, py::arg("path"), py::arg("name"), py::arg("lenient"), py::arg("max_pixels"))
        .def("save", &save, py::arg("path"), py::arg("name"), py::arg("rows"), py::arg("width"), py::arg("height"),
             py::arg("stride"), py::arg("x_resolution"), py::arg("y_resolution"), py::arg("compression"));

    m.def("pixel_limit_problem", &pixelLimitProblem, py::arg("width"), py::arg("height"), py::arg("max_pixels"),
          "Empty when width x height pixels are within max_pixels, else why not, in words");
    m.def("default_module_path", &host::defaultModulePath,
          "Where a host finds the module when it is not told: beside the program, then in ../lib");
    m.attr("MODULE_FILE_NAME") = host::moduleFileName();
    m.attr("SMP_HEADER_SIZE") = SMP_HEADER_SIZE;
    m.attr("SAVE_MAX_WIDTH") = SMP_MAX_PAGE_WIDTH;
    m.attr("SMP_MAX_HEIGHT") = SMP_MAX_HEIGHT;
    m.attr("DEFAULT_MAX_PIXELS") = host::DEFAULT_MAX_PIXELS;
}
