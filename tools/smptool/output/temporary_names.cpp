// SPDX-License-Identifier: MIT
#include "tools/smptool/output/temporary_names.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "toolkit/hostlib/utf8_path.h"

namespace tarn::smptool {

namespace {

namespace fs = std::filesystem;

constexpr const char* MARK = ".smptool-";
constexpr const char* SUFFIX = ".tmp";
constexpr std::size_t NONCE_DIGITS = 16;
constexpr std::size_t CHECK_DIGITS = 8;

std::string rawHostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size) == 0) return {};
    return std::string(name, size);
#else
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
#endif
}

std::string hex(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
    return text;
}

bool allHex(const std::string& text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// FNV-1a over the fields with a separator that none of them holds, so
// that moving bytes from one field to the next changes the check.
std::uint32_t checkOf(const std::string& prefix, const std::string& host, const std::string& nonce) {
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](const std::string& text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        hash *= 16777619u;  // a zero byte after each field
    };
    mix("smptool temporary");
    mix(prefix);
    mix(host);
    mix(nonce);
    return hash;
}

// 64 bits from the system's random source, drawn fresh for every name: a
// process id or a counter repeats in every container.
std::uint64_t freshNonce() {
    static std::mutex lock;
    static std::random_device device;
    const std::lock_guard<std::mutex> guard(lock);
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The first bytes of `name`, never cutting a UTF-8 sequence in two.
std::string prefixOf(const std::string& name) {
    if (name.size() <= TEMPORARY_PREFIX_BYTES) return name;
    std::size_t end = TEMPORARY_PREFIX_BYTES;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

const std::string& temporaryHostName() {
    static const std::string name = [] {
        std::string host = rawHostName().substr(0, TEMPORARY_HOST_BYTES);
        for (char& c : host) {
            const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
            if (!kept) c = '_';
        }
        return host.empty() ? std::string("unknown-host") : host;
    }();
    return name;
}

std::string temporaryNameFor(const std::string& finalPath, const std::string& host) {
    const fs::path path = tarn::host::pathFromUtf8(finalPath);
    const std::string prefix = prefixOf(path.filename().string());
    const std::string nonce = hex(freshNonce(), NONCE_DIGITS);
    // Built by appending: g++ 12 at -O3 warns falsely on "." + string.
    std::string name(1, '.');
    name.append(prefix);
    name.append(MARK);
    name.append(host);
    name.push_back('-');
    name.append(nonce);
    name.push_back('-');
    name.append(hex(checkOf(prefix, host, nonce), CHECK_DIGITS));
    name.append(SUFFIX);
    return (path.parent_path() / tarn::host::pathFromUtf8(name)).string();
}

std::optional<TemporaryOwner> temporaryOwner(const std::string& fileName) {
    const std::size_t suffixLength = std::char_traits<char>::length(SUFFIX);
    if (fileName.size() < 2 || fileName[0] != '.' || fileName.size() <= suffixLength ||
        fileName.compare(fileName.size() - suffixLength, suffixLength, SUFFIX) != 0) {
        return std::nullopt;
    }
    // The output's own name may hold the mark too: the last one counts.
    // Host names may hold '-', so the nonce and check are read from the end.
    const std::string body = fileName.substr(0, fileName.size() - suffixLength);
    const std::size_t mark = body.rfind(MARK);
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    const std::string owner = body.substr(mark + std::char_traits<char>::length(MARK));
    const std::size_t tail = NONCE_DIGITS + 1 + CHECK_DIGITS;
    if (owner.size() < tail + 2 || owner[owner.size() - tail - 1] != '-' ||
        owner[owner.size() - CHECK_DIGITS - 1] != '-') {
        return std::nullopt;
    }
    const std::string host = owner.substr(0, owner.size() - tail - 1);
    const std::string nonce = owner.substr(owner.size() - tail, NONCE_DIGITS);
    const std::string check = owner.substr(owner.size() - CHECK_DIGITS);
    const std::string prefix = body.substr(1, mark - 1);
    if (!allHex(nonce, NONCE_DIGITS) || !allHex(check, CHECK_DIGITS)) return std::nullopt;
    if (check != hex(checkOf(prefix, host, nonce), CHECK_DIGITS)) return std::nullopt;
    return TemporaryOwner{host};
}

}  // namespace tarn::smptool
