// SPDX-License-Identifier: MIT
// Paths are UTF-8 text inside the hosts on both systems. Linux takes the
// bytes as they are; on Windows std::filesystem::path holds UTF-16 and makes
// its narrow form as UTF-8, but builds itself from a narrow string in the C
// library's locale, so every path made from our text goes through
// pathFromUtf8, and the system's wide calls get systemPath's form, which
// reaches past 260 characters.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn::host {

// The path named by UTF-8 text, and the UTF-8 text of a path.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name (through _wfopen on Windows).
std::FILE* openUtf8File(const std::string& path, const char* mode);

// One entry of a folder: its path (the folder's joined with its name), and
// whether it is a folder itself (a link to one is not).
struct FolderEntry {
    std::filesystem::path path;
    // A folder, or on Linux a symbolic link to one (Windows' links and
    // junctions, reparse points, are not taken for folders).
    bool isFolder = false;
    // A symbolic link (Linux; on Windows no entry taken for a folder is one).
    bool isLink = false;
};
// The entries of `folder`, "." and ".." left out, at any length of its path
// (MinGW's directory_iterator stops at 260 characters). False, with the
// system's reason, when the folder cannot be read to its end; `entries`
// then holds those read before.
bool listFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, std::string& error);

#if defined(_WIN32)
// UTF-16 of UTF-8 text, and back; text that is not UTF-8 is taken byte
// for byte (as the C library's "C" locale would), never refused.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
// The form of a path that the wide calls take at any length: as it is when
// it is short, else absolute with the \\?\ prefix, which lifts the limit of
// 260 characters on every Windows version (a long relative name fails
// otherwise where the system's long-path setting is off).
std::wstring systemPath(const std::string& path);
#endif

}  // namespace tarn::host
