/*
 * Loads a whole file of the simulated machine through the platform's own file calls. It chooses
 * the decoding from the file's first bytes: a UTF-16 or UTF-8 byte-order mark, otherwise
 * Windows-1252.
 */
#include "text_file.h"

#include <cstdio>

#include "platform/error.h"
#include "platform/file.h"
#include "text.h"

namespace plat::detail {

namespace {

std::u16string decode(const std::string& bytes) {
    // FF FE marks UTF-16 little-endian. Each byte pair after it becomes one unit, low byte first,
    // and an odd final byte is dropped.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return text;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return utf8ToUtf16(std::string_view(bytes).substr(3));
    }
    // Without either mark, every byte is read as Windows-1252.
    return ansiToUtf16(bytes);
}

} // namespace

bool readTextFile(LPCWSTR path, std::u16string* text) {
    const DWORD attributes = GetFileAttributesW(path);
    // A missing path returns false without setting an error of its own.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    FILE* file = _wfopen(path, u"rb");
    if (file == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string bytes;
    char chunk[4096];
    size_t count = 0;
    // Reads in 4096-byte chunks until fread returns 0. End of file and a read error are not told
    // apart.
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, count);
    }
    std::fclose(file);
    *text = decode(bytes);
    return true;
}

} // namespace plat::detail
