// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/utf8_path.h"

#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tarn::host {

#if defined(_WIN32)

namespace {

// Names shorter than this take no prefix; the margin leaves room for the
// folder a relative name is taken in, and for the 8.3 names some calls add.
constexpr std::size_t SHORT_PATH = MAX_PATH - 12;

}  // namespace

// Converts in two passes: the first call only measures, the second fills a string of that size.
// The explicit byte count keeps a terminator out of both, so the result's size is the text's own.
// Bad UTF-8 makes the measuring call return 0, which leads to the byte-wise copy.
std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring(text.begin(), text.end());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

// Measures, then fills, as wideFromUtf8 does. With flags of 0 an unpaired surrogate is replaced
// instead of failing the conversion.
std::string utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// The length is counted in UTF-16 units, not UTF-8 bytes: with MAX_PATH at 260, a path of 247
// units is returned unchanged and one of 248 is expanded. A path that already has the prefix is
// left alone, and so is one the system cannot expand.
std::wstring systemPath(const std::string& path) {
    std::wstring wide = wideFromUtf8(path);
    if (wide.size() < SHORT_PATH || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The measuring call counts the terminator and a successful filling call does not, so a result
    // of `needed` or more means the full path grew between the two calls.
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    // \\server\share\... becomes \\?\UNC\server\share\...
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    // The prefix turns off the system's own path parsing, so it may only go before a path already
    // made absolute, with "." and ".." resolved and slashes turned into backslashes.
    return L"\\\\?\\" + full;
}

std::filesystem::path pathFromUtf8(const std::string& text) { return std::filesystem::path(wideFromUtf8(text)); }

std::string utf8FromPath(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

std::FILE* openUtf8File(const std::string& path, const char* mode) {
    return _wfopen(systemPath(path).c_str(), wideFromUtf8(mode).c_str());
}

bool listFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
    // An empty folder is searched as ".", but the entries are joined to `folder` itself and so
    // stay bare names.
    const std::filesystem::path pattern = (folder.empty() ? std::filesystem::path(L".") : folder) / L"*";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(systemPath(utf8FromPath(pattern)).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    DWORD code = ERROR_NO_MORE_FILES;
    do {
        const std::wstring name = found.cFileName;
        // In a do loop `continue` goes to the condition, so skipping a name still fetches the next
        // one.
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = found.dwFileAttributes;
        entries.push_back({folder / std::filesystem::path(name), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                                                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
    } while (FindNextFileW(search, &found) != 0 || (code = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    if (code == ERROR_NO_MORE_FILES) return true;
    error = std::system_category().message(static_cast<int>(code));
    return false;
}

#else

std::filesystem::path pathFromUtf8(const std::string& text) { return std::filesystem::path(text); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::FILE* openUtf8File(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool listFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::directory_iterator walk(folder, failure);
    // Errors arrive in `failure` instead of being thrown; testing it again after the loop tells a
    // broken walk from a finished one.
    for (; !failure && walk != fs::directory_iterator(); walk.increment(failure)) {
        // Kept apart from `failure`, so an entry whose type cannot be read, such as a dangling
        // link, is listed as no folder and the walk goes on.
        std::error_code typeFailure;
        // A link to a folder counts as the folder: a walk follows it (and
        // guards against loops itself).
        const bool isFolder = walk->is_directory(typeFailure);
        entries.push_back({walk->path(), isFolder, walk->is_symlink(typeFailure)});
    }
    if (!failure) return true;
    error = failure.message();
    return false;
}

#endif

}  // namespace tarn::host
