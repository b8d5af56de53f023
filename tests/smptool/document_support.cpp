// SPDX-License-Identifier: MIT
#include "smptool/document_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "module/smp_header.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tarn::test {

// Supplies the document tests with coded page data, shell commands, a bitmap reader and a guard
// for the creation date. Failures come back as empty values or -1, not as exceptions or test
// failures, so callers must check what they get. The tool check goes through the command runner,
// whose Windows branch returns -1, so there each tool counts as absent. The date guard changes the
// environment of the whole process, so nested guards must end in reverse order.
std::vector<std::uint8_t> smpData(const TempFolder& folder, const std::string& name, const host::Image& page,
                                  smptool::Coding coding) {
    const std::string path = (folder.path() / (name + ".smp")).string();
    smptool::WriteOptions options;
    options.coding = coding;
    const smptool::FileOutcome written =
        smptool::writeImage(builtModule(), path, smptool::ImageFormat::Smp, options, page);
    if (!written.ok) return {};
    std::vector<std::uint8_t> bytes = readAll(path);
    // Without this check, a file shorter than its header would put the start of the copied range
    // past its end.
    if (bytes.size() < static_cast<std::size_t>(SMP_HEADER_SIZE)) return {};
    return {bytes.begin() + SMP_HEADER_SIZE, bytes.end()};
}

bool toolPresent(const std::string& tool) { return runCommand("command -v " + tool + " >/dev/null 2>&1") == 0; }

int runCommand(const std::string& command, std::string* output) {
#ifdef _WIN32
    // The outside tools are native ones: the Windows tests go without them.
    (void)command;
    if (output != nullptr) output->clear();
    return -1;
#else
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    // Read to the end before closing: a child still writing to a closed pipe could be ended by
    // SIGPIPE and lose its real status.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output != nullptr) *output = text;
    // pclose gives a wait status, not an exit code; a command ended by a signal has no code and
    // yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

host::Image readPbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Ghostscript writes a comment line after the magic number.
    in >> magic >> std::ws;
    while (in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> width >> height;
    // Takes exactly one whitespace byte after the height. Skipping more could swallow pixel bytes
    // that happen to equal a space or newline.
    in.get();
    if (magic != "P4" || width < 1 || height < 1 || !in) return {};
    host::Image image = host::Image::blank(width, height);
    const auto rowBytes = static_cast<std::streamsize>((width + 7) / 8);
    for (std::int32_t y = 0; y < height; ++y) {
        if (!in.read(reinterpret_cast<char*>(image.row(y)), rowBytes)) return {};
        // Clears the unused low bits of the last byte, which may hold anything in the file. Width
        // 203 leaves 3 pixels there, so the mask is 0xE0.
        if (width % 8 != 0) image.row(y)[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    }
    return image;
}

namespace {

// Sets or (with null) removes an environment variable of this process.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

constexpr char DATE_VARIABLE[] = "SOURCE_DATE_EPOCH";

}  // namespace

FixedCreationDate::FixedCreationDate(const char* secondsSinceEpoch) {
    // Copied now, since setting the variable may invalidate the pointer from getenv. No value in
    // previous_ means the variable was unset, which differs from set but empty.
    if (const char* current = std::getenv(DATE_VARIABLE); current != nullptr) previous_ = current;
    setVariable(DATE_VARIABLE, secondsSinceEpoch);
}

FixedCreationDate::~FixedCreationDate() { setVariable(DATE_VARIABLE, previous_ ? previous_->c_str() : nullptr); }

}  // namespace tarn::test
