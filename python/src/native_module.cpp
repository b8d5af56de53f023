// SPDX-License-Identifier: MIT
// tarnsmp._native: the host runtime seen from Python. A FilterModule object
// is the loaded module; its identify, load and save run the host runtime on
// the package's worker threads (worker_pool.h) while the calling thread
// waits with the GIL released, so Python threads load on as many cores as
// there are, and the module only ever sees the workers. A Bitmap is a
// loaded image whose rows Python reads in place (the buffer protocol), with
// no copy.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "module/smp_format.h"
#include "native_operations.h"
#include "toolkit/codings/codings.h"
#include "worker_pool.h"

namespace py = pybind11;

namespace tarn::python {

namespace {

// A refusal on its way to Python: the binding's exception translator raises
// it as the error its kind calls for (tarnsmp._errors).
struct RaisedFailure {
    Failure failure;
    std::string name;  // the file's name as the system's bytes, which need not be UTF-8
};

[[noreturn]] void raise(Failure failure, std::string name) { throw RaisedFailure{std::move(failure), std::move(name)}; }

// File names cross into C++ as bytes (os.fsencode), so that a name that is
// not UTF-8 (common in old archives) reaches the system exactly as given.
std::string bytesOf(const py::bytes& name) { return std::string(name); }

// Runs `work` on a worker with the GIL released.
void onWorker(const std::function<void()>& work) {
    const py::gil_scoped_release released;
    WorkerPool::instance().run(work);
}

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

// The loaded module. It is loaded and unloaded on a worker too, so that
// nothing of the module ever runs on a caller's thread.
class LoadedModule {
public:
    explicit LoadedModule(const py::bytes& given) {
        const std::string path = bytesOf(given);
        std::string error;
        onWorker([&] { module_ = host::FilterModule::load(path, error); });
        if (!module_) raise(Failure{FailureKind::Smp, 0, "cannot load the filter module: " + error}, path);
    }
    ~LoadedModule() {
        // The GIL stays held: the worker needs nothing of Python.
        WorkerPool::instance().run([this] { module_.reset(); });
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    const host::FilterModule& get() const { return *module_; }

private:
    std::unique_ptr<host::FilterModule> module_;
};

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
py::object identify(const LoadedModule& module, const py::bytes& givenPath, const py::bytes& name) {
    const std::string path = bytesOf(givenPath);
    IdentifiedPage page;
    onWorker([&] { page = identifyPage(module.get(), path); });
    if (page.failure) raise(std::move(page.failure), name);
    return page.smp ? py::object(describe(page.description)) : py::object(py::none());
}

// (Bitmap, facts, damage): damage is None, or where a lenient load first met
// damaged data, in words.
// `lenientHint` is how the caller turns lenient loading on, in its own terms
// (a keyword for the plain API, ImageFile.LOAD_TRUNCATED_IMAGES for Pillow).
py::tuple load(const LoadedModule& module, const py::bytes& givenPath, const py::bytes& name, bool lenient,
               std::uint64_t maxPixels, const std::string& lenientHint) {
    const std::string path = bytesOf(givenPath);
    LoadedPage page;
    onWorker([&] { page = loadPage(module.get(), path, lenient, maxPixels, lenientHint); });
    if (page.failure) raise(std::move(page.failure), name);
    py::dict facts = describe(page.description);
    py::object damage = page.damaged ? py::object(py::str(page.damageMessage)) : py::object(py::none());
    return py::make_tuple(std::move(page.image), facts, damage);
}

void save(const LoadedModule& module, const py::bytes& givenPath, const py::bytes& name, const py::object& rows,
          std::int64_t width, std::int64_t height, std::int64_t stride, std::int32_t xResolution,
          std::int32_t yResolution, codings::Coding compression) {
    host::Image image;
    {
        // Copied with the GIL held: no other thread changes the rows meanwhile.
        const HeldBuffer buffer(rows);
        if (Failure refused = imageFromRows(buffer.data(), buffer.size(), width, height, stride, image)) {
            raise(std::move(refused), name);
        }
    }
    image.xResolution = xResolution;
    image.yResolution = yResolution;
    const std::string path = bytesOf(givenPath);
    Failure refused;
    onWorker([&] { refused = savePage(module.get(), path, image, compression); });
    if (refused) raise(std::move(refused), name);
}

// The packed rows, each (width + 7) / 8 bytes, as one bytes object, copied
// straight into it with the GIL released (a page is megabytes).
py::bytes packedRows(const host::Image& image) {
    const std::size_t rowBytes = static_cast<std::size_t>((image.width + 7) / 8);
    const std::size_t size = rowBytes * static_cast<std::size_t>(image.height);
    PyObject* made = PyBytes_FromStringAndSize(nullptr, static_cast<py::ssize_t>(size));
    if (made == nullptr) throw py::error_already_set();
    auto packed = py::reinterpret_steal<py::bytes>(made);
    char* target = PyBytes_AS_STRING(made);
    {
        const py::gil_scoped_release released;
        for (std::int32_t y = 0; y < image.height; ++y) {
            std::memcpy(target + rowBytes * static_cast<std::size_t>(y), image.row(y), rowBytes);
        }
    }
    return packed;
}

// The stored rows in place, as one run of bytes: height rows of bytesPerLine
// bytes, each padded to 4 bytes. One contiguous run is what every reader of
// a plain buffer (Pillow, NumPy) takes safely; they slice the rows from it.
py::buffer_info rowsInPlace(host::Image& image) {
    static std::uint8_t noPixels = 0;  // a buffer needs an address even when it has no bytes
    std::uint8_t* data = image.bits.empty() ? &noPixels : image.bits.data();
    return py::buffer_info(data, static_cast<py::ssize_t>(image.bits.size()), true);
}

// The coding a name (the table's name or one of its aliases, any case)
// stands for: (coding, label, whether SMP files are written in it), or None.
py::object codingFromName(const std::string& name) {
    const std::optional<codings::Coding> coding = codings::codingFromAnyName(name);
    if (!coding) return py::none();
    const codings::CodingRow& row = codings::codingRow(*coding);
    return py::make_tuple(*coding, row.label, row.smpSaveFormat != codings::NO_CODE);
}

// The names of the codings SMP files are written in, in the table's order.
py::list savedCodingNames() {
    py::list names;
    for (const codings::CodingRow& row : codings::CODINGS) {
        if (row.smpSaveFormat != codings::NO_CODE) names.append(row.name);
    }
    return names;
}

// Raises a refusal as tarnsmp._errors says: what the system refused as the
// OSError of its errno (FileNotFoundError, ...) with the file's name, the
// caller's mistakes as ValueError, the rest as SmpError or the subclass of
// its kind, whose text is "NAME: REASON" as smptool says it.
// The file's name goes to Python as os.fsdecode gives it (surrogate escapes
// for bytes that are not UTF-8), as open() names it in its errors; in the
// text its bytes that are not UTF-8 show as \xNN, so that it always prints.
void raiseInPython(const RaisedFailure& raised) {
    const Failure& f = raised.failure;
    const py::object filename = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(raised.name.data(), static_cast<py::ssize_t>(raised.name.size())));
    if (!filename) throw py::error_already_set();
    const py::object shown = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(raised.name.data(), static_cast<py::ssize_t>(raised.name.size()), "backslashreplace"));
    if (!shown) throw py::error_already_set();
    const std::string text = raised.name.empty() ? f.reason : py::cast<std::string>(shown) + ": " + f.reason;
    if (f.kind == FailureKind::System && f.errorNumber != 0) {
        const py::tuple arguments = py::make_tuple(f.errorNumber, f.reason, filename);
        PyErr_SetObject(PyExc_OSError, arguments.ptr());
        return;
    }
    if (f.kind == FailureKind::System) {
        PyErr_SetString(PyExc_OSError, text.c_str());
        return;
    }
    if (f.kind == FailureKind::Argument) {
        PyErr_SetString(PyExc_ValueError, f.reason.c_str());
        return;
    }
    const py::module_ errors = py::module_::import("tarnsmp._errors");
    const char* type = f.kind == FailureKind::Damaged    ? "SmpDamagedError"
                       : f.kind == FailureKind::TooLarge ? "SmpTooLargeError"
                                                         : "SmpError";
    const py::object error = errors.attr(type)(text, filename, f.reason);
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

}  // namespace

}  // namespace tarn::python

PYBIND11_MODULE(_native, m) {
    using namespace tarn;
    using namespace tarn::python;
    m.doc() = "The TarnSmp host runtime: SMP files through the filter module, on the package's worker threads";

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const RaisedFailure& raised) {
            try {
                raiseInPython(raised);
            } catch (py::error_already_set& error) {
                error.restore();
            }
        }
    });

    py::enum_<codings::Coding>(m, "Compression")
        .value("NONE", codings::Coding::None)
        .value("G3_1D", codings::Coding::G3_1D)
        .value("G3_2D", codings::Coding::G3_2D)
        .value("G4", codings::Coding::G4)
        .value("PACKBITS", codings::Coding::PackBits);

    py::class_<host::Image>(m, "Bitmap", py::buffer_protocol(), "A loaded image; its rows are read in place")
        .def_readonly("width", &host::Image::width)
        .def_readonly("height", &host::Image::height)
        .def_readonly("x_resolution", &host::Image::xResolution)
        .def_readonly("y_resolution", &host::Image::yResolution)
        .def_readonly("bytes_per_line", &host::Image::bytesPerLine)
        .def("tobytes", &packedRows, "The packed rows, (width + 7) // 8 bytes each, as bytes")
        .def_buffer(&rowsInPlace);

    py::class_<LoadedModule>(m, "FilterModule", "The filter module, loaded from a path")
        .def(py::init<const py::bytes&>(), py::arg("path"))
        .def("identify", &identify, py::arg("path"), py::arg("name"))
        .def("load", &load, py::arg("path"), py::arg("name"), py::arg("lenient"), py::arg("max_pixels"),
             py::arg("lenient_hint"))
        .def("save", &save, py::arg("path"), py::arg("name"), py::arg("rows"), py::arg("width"), py::arg("height"),
             py::arg("stride"), py::arg("x_resolution"), py::arg("y_resolution"), py::arg("compression"));

    m.def("pixel_limit_problem", &pixelLimitProblem, py::arg("width"), py::arg("height"), py::arg("max_pixels"),
          "Empty when width x height pixels are within max_pixels, else why not, in words");
    m.def("coding_from_name", &codingFromName, py::arg("name"),
          "(Compression, label, saved) for a coding's name or alias, any case; None for no coding");
    m.def(
        "coding_name", [](codings::Coding coding) { return std::string(codings::codingRow(coding).name); },
        py::arg("coding"), "The table's name of a coding, smptool's: \"g3-2d\"");
    m.def("saved_coding_names", &savedCodingNames, "The names of the codings SMP files are written in");
    m.def(
        "default_module_path", [] { return py::bytes(host::defaultModulePath()); },
        "Where a host finds the module when it is not told: beside the program, then in ../lib");
    m.def(
        "worker_threads", [] { return WorkerPool::instance().threadIds(); },
        "The kernel's thread ids of the worker threads started so far: the only threads that call the module");
    m.attr("WORKER_CAPACITY") = WorkerPool::instance().capacity();
    m.attr("MODULE_FILE_NAME") = host::moduleFileName();
    m.attr("SMP_HEADER_SIZE") = SMP_HEADER_SIZE;
    m.attr("SAVE_MAX_WIDTH") = SMP_MAX_PAGE_WIDTH;
    m.attr("SMP_MAX_HEIGHT") = SMP_MAX_HEIGHT;
    m.attr("DEFAULT_MAX_PIXELS") = host::DEFAULT_MAX_PIXELS;
    // The repository's one version number, from CMake (python/CMakeLists.txt).
    m.attr("VERSION") = TARN_VERSION;
}
