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

namespace tarn::host {

// The path named by UTF-8 text, and the UTF-8 text of a path.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name (through _wfopen on Windows).
std::FILE* openUtf8File(const std::string& path, const char* mode);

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
