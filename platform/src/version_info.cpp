/*
 * Serves GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA from the file versions
 * described by the current simulated machine. versionOf maps and matches the path, block lays out
 * the bytes described below with a single FileVersion string, and GetFileVersionInfoA copies them
 * out. VerQueryValueA reads that layout back from the caller's copy, using the length at offset 0
 * as the bound of the string table.
 */
#include "platform/version_info.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/machine.h"
#include "text.h"

using plat::detail::noteCall;

// A version block, as GetFileVersionInfoA copies it:
//   0  32-bit length of the block in bytes (as far as it was copied)
//   4  "VERB"
//   8  the translation: 16-bit language, 16-bit code page
//  12  VS_FIXEDFILEINFO
//  64  "Name\0Value\0" pairs of the string table, then one more NUL.
namespace {

constexpr size_t kTranslation = 8;
constexpr size_t kFixed = 12;
// 12 plus the 52-byte VS_FIXEDFILEINFO puts the string table at 64.
constexpr size_t kStrings = kFixed + sizeof(VS_FIXEDFILEINFO);
constexpr char kSignature[4] = {'V', 'E', 'R', 'B'};

// The described version of a file, after mapping its path; 0 with the last
// error set when the file is missing or carries none.
std::optional<sim::FileVersion> versionOf(LPCSTR fileName) {
    // A killed thread gets ERROR_OPERATION_ABORTED before anything else is checked.
    if (!plat::mayPerformIo()) {
        return std::nullopt;
    }
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const plat::detail::MappedPath mapped = plat::detail::mapAnsiPath(fileName);
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return std::nullopt;
    }
    if (!mapped.exists) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    // Described paths are normalised the same way and compared case-insensitively, and the first
    // match wins. An existing file without a description gives ERROR_RESOURCE_DATA_NOT_FOUND.
    for (const sim::FileVersion& file : sim::currentMachine()->files) {
        const plat::detail::MappedPath described = plat::detail::normalise(plat::detail::utf8ToUtf16(file.path));
        if (plat::detail::equalsIgnoringCase(described.windows, mapped.windows)) {
            return file;
        }
    }
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
}

// The leading "a.b.c.d" numbers of a version text, each cut to 16 bits.
VS_FIXEDFILEINFO fixedInfo(const std::string& version) {
    DWORD parts[4] = {};
    size_t at = 0;
    for (DWORD& part : parts) {
        DWORD value = 0;
        const size_t start = at;
        while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
            value = value * 10 + static_cast<DWORD>(version[at++] - '0');
        }
        part = value & 0xFFFFu;
        // Parsing stops after the first part not followed by a dot, and later parts stay 0.
        // "10.0.19041.1" gives 0x000A0000 and 0x4A610001, and "6.1 beta" gives 6.1.0.0.
        if (at == start || at >= version.size() || version[at] != '.') {
            break;
        }
        ++at;
    }
    VS_FIXEDFILEINFO info{};
    info.dwSignature = 0xFEEF04BDu;
    info.dwStrucVersion = 0x00010000u;
    info.dwFileVersionMS = parts[0] << 16 | parts[1];
    info.dwFileVersionLS = parts[2] << 16 | parts[3];
    info.dwProductVersionMS = info.dwFileVersionMS;
    info.dwProductVersionLS = info.dwFileVersionLS;
    info.dwFileOS = 0x00040004u;  // VOS_NT_WINDOWS32
    return info;
}

std::string block(const sim::FileVersion& file) {
    // Starts as 64 zero bytes, so every header field not written below reads as 0.
    std::string out(kStrings, '\0');
    const VS_FIXEDFILEINFO fixed = fixedInfo(file.fileVersion);
    std::memcpy(&out[kFixed], &fixed, sizeof fixed);
    std::memcpy(&out[4], kSignature, sizeof kSignature);
    std::memcpy(&out[kTranslation], &file.language, 2);
    std::memcpy(&out[kTranslation + 2], &file.codePage, 2);
    // Only FileVersion is present, and the extra NUL ends the table. With "1.2" the block is 64 +
    // 12 + 4 + 1 = 81 bytes.
    out += std::string("FileVersion") + '\0' + file.fileVersion + '\0' + '\0';
    const auto length = static_cast<uint32_t>(out.size());
    // The length is written last, after the string table has been appended.
    std::memcpy(&out[0], &length, 4);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return plat::detail::equalsIgnoringCase(plat::detail::ansiToUtf16(a), plat::detail::ansiToUtf16(b));
}

// The value of `name` in the string table of a block `length` bytes long.
const char* stringValue(const char* data, size_t length, std::string_view name) {
    size_t at = kStrings;
    // Walks key/value pairs from offset 64 until an empty key or length. Every search is bounded
    // by length, so a block cut short by GetFileVersionInfoA ends the walk with nullptr.
    while (at < length && data[at] != '\0') {
        const char* key = data + at;
        const void* keyEnd = std::memchr(key, '\0', length - at);
        if (keyEnd == nullptr) {
            return nullptr;
        }
        const size_t valueAt = static_cast<size_t>(static_cast<const char*>(keyEnd) - data) + 1;
        const void* valueEnd = valueAt < length ? std::memchr(data + valueAt, '\0', length - valueAt) : nullptr;
        if (valueEnd == nullptr) {
            return nullptr;
        }
        // Keys match case-insensitively, so "fileversion" finds FileVersion.
        if (equalsIgnoringCase(key, name)) {
            return data + valueAt;
        }
        at = static_cast<size_t>(static_cast<const char*>(valueEnd) - data) + 1;
    }
    return nullptr;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    noteCall(__func__);
    // handle is always set to 0.
    if (handle != nullptr) {
        *handle = 0;
    }
    const auto file = versionOf(fileName);
    // The size is that of the whole block; 0 leaves versionOf's last error.
    return file ? static_cast<DWORD>(block(*file).size()) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    noteCall(__func__);
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto file = versionOf(fileName);
    if (!file) {
        return FALSE;
    }
    std::string bytes = block(*file);
    // A buffer shorter than the 64-byte header fails even though the file was found.
    if (length < kStrings) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A short buffer gets the block's beginning, which then says how far it goes.
    if (length < bytes.size()) {
        bytes.resize(length);
        // For example, an 81-byte block in 70 bytes keeps 70 bytes with 70 at offset 0. The
        // FileVersion key is then cut, and VerQueryValueA no longer finds it.
        std::memcpy(&bytes[0], &length, 4);
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    noteCall(__func__);
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        // Bad arguments return FALSE without setting a last error.
        return FALSE;
    }
    const char* data = static_cast<const char*>(block);
    uint32_t size = 0;
    std::memcpy(&size, data, 4);
    // The stored length must cover at least the 64-byte header, and the signature must be VERB.
    if (size < kStrings || std::memcmp(data + 4, kSignature, sizeof kSignature) != 0) {
        return FALSE;
    }
    const std::string_view path(subBlock);
    // Results point into the caller's block rather than into copies. A single backslash yields the
    // fixed info.
    if (path == "\\") {
        *buffer = const_cast<char*>(data + kFixed);
        *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (equalsIgnoringCase(path, "\\VarFileInfo\\Translation")) {
        *buffer = const_cast<char*>(data + kTranslation);
        *length = 4;
        return TRUE;
    }
    const std::string_view prefix = "\\StringFileInfo\\";
    // The path must be the prefix, eight hex digits, a backslash and a name of at least one
    // character, hence prefix + 10.
    if (path.size() < prefix.size() + 10 || !equalsIgnoringCase(path.substr(0, prefix.size()), prefix) ||
        path[prefix.size() + 8] != '\\') {
        return FALSE;
    }
    uint16_t language = 0;
    uint16_t codePage = 0;
    std::memcpy(&language, data + kTranslation, 2);
    std::memcpy(&codePage, data + kTranslation + 2, 2);
    char table[9];
    // The table name comes from the block's own translation: language 0x0409 and code page 0x04B0
    // give "040904B0". It is compared case-insensitively, so lower-case hex digits match too.
    std::snprintf(table, sizeof table, "%04X%04X", language, codePage);
    if (!equalsIgnoringCase(path.substr(prefix.size(), 8), table)) {
        return FALSE;
    }
    // The key is the text after the table's backslash, and the length returned counts the value's
    // NUL.
    const char* value = stringValue(data, size, path.substr(prefix.size() + 9));
    if (value == nullptr) {
        return FALSE;
    }
    *buffer = const_cast<char*>(value);
    *length = static_cast<UINT>(std::strlen(value) + 1);
    return TRUE;
}
