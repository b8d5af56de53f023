// SPDX-License-Identifier: MIT
#include "tools/smptool/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/output/temporary_names.h"
#include "tools/smptool/pages/format_support.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn::smptool {

namespace {

// Spools a stream into a private temporary file that other code can open by path. make() must
// succeed before spoolInto() is given the object, because that is what sets the path. It prefers a
// file with no name and falls back to a named one. The descriptor and path it leaves behind decide
// how the destructor gets rid of the file.
constexpr std::size_t COPY_BUFFER = 1 << 16;

// Standard streams on Windows translate line ends unless told not to.
void binaryMode(std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool copyStream(std::FILE* from, std::FILE* to, std::string& error) {
    std::vector<char> buffer(COPY_BUFFER);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), from)) > 0;) {
        if (std::fwrite(buffer.data(), 1, n, to) != n) {
            error = std::strerror(errno);
            return false;
        }
    }
    // fread returns 0 at the end and on failure alike; only ferror tells a cut-off input from a
    // complete one.
    if (std::ferror(from) != 0) {
        error = "cannot read";
        return false;
    }
    return true;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
#ifndef _WIN32
    // Here `path_` is only the /proc route to the descriptor, so there is no name to remove.
    if (unnamed_ >= 0) {
        ::close(unnamed_);  // the file goes with its last descriptor
        return;
    }
#endif
    if (!path_.empty()) std::remove(path_.c_str());
}

bool TemporaryFile::make(const char* purpose, std::string& error) {
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failure);
    if (failure) {
        error = "no temporary folder: " + failure.message();
        return false;
    }
    // Owner only: the spooled input may be anyone's document.
#if defined(__linux__) && defined(O_TMPFILE)
    unnamed_ = ::open(folder.string().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // A failure here is not reported: a folder whose file system lacks O_TMPFILE still gets the
    // named file below.
    if (unnamed_ >= 0) {
        path_ = "/proc/self/fd/" + std::to_string(unnamed_);
        return true;
    }
#endif
    const std::string name = temporaryNameFor((folder / (std::string("smptool-") + purpose)).string());
#ifdef _WIN32
    const int fd =
        _wopen(host::systemPath(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // The file stays, empty and reserved under its name, for spoolInto() to open again by path.
    _close(fd);
    path_ = name;
#else
    // O_EXCL refuses a name that already exists, even a symbolic link, so no other file is opened
    // in its place.
    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // Reached through /proc, the file needs no name: it goes at once.
    struct stat info;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // Checked before the unlink: without a working /proc, the name is the only way to reach the
    // file by path.
    if (stat(proc.c_str(), &info) == 0) {
        ::unlink(name.c_str());
        unnamed_ = fd;
        path_ = proc;
    } else {
        ::close(fd);
        path_ = name;
    }
#endif
    return true;
}

bool spoolInto(std::FILE* in, const TemporaryFile& file, std::string& error) {
    binaryMode(in);
    File out(host::openUtf8File(file.path(), "wb"));
    if (out == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    if (!copyStream(in, out.get(), error)) return false;
    // Buffered bytes may be written only now, so a full disk can first show here. release() gives
    // up ownership beforehand, so the stream is not closed twice.
    if (std::fclose(out.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tarn::smptool
