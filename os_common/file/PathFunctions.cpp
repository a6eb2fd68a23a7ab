/*
 * Helpers that turn paths into backslash form and then test, join and split them.
 */
#include "os_common/file/PathFunctions.h"

#include <cstdarg>
#include <cstdio>

#include "platform/file.h"

namespace FileManager {

std::string toNativePath(const std::string& path)
{
    std::string native = path;
    for (char& c : native) {
        if (c == '/') {
            c = '\\';
        }
    }
    return native;
}

bool fileExists(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // Existence here means the file opens for reading right now; a file that is present but cannot
    // be opened counts as missing.
    FILE* stream = plat::fopen(toNativePath(path).c_str(), "r");
    if (stream == nullptr) {
        return false;
    }
    std::fclose(stream);
    return true;
}

std::string joinPath(int count, ...)
{
    if (count <= 0) {
        return "\\";
    }
    std::string joined;
    va_list parts;
    va_start(parts, count);
    // The caller must pass exactly count const char* arguments. Example: joinPath(3, "a", nullptr,
    // "c") gives a, two backslashes, then c.
    for (int i = 0; i < count; ++i) {
        const char* part = va_arg(parts, const char*);
        if (i > 0) {
            joined += '\\';
        }
        if (part != nullptr) {
            joined += part;
        }
    }
    va_end(parts);
    return joined;
}

std::string baseName(const std::string& path, const std::string& suffix)
{
    const std::string native = toNativePath(path);
    const size_t separator = native.rfind('\\');
    std::string last = separator == std::string::npos ? native : native.substr(separator + 1);
    if (!suffix.empty()) {
        // Example: "dir/fw.bin.bak" with suffix ".bin" gives the last component "fw.bin.bak";
        // cutting at index 2 leaves "fw".
        const size_t found = last.find(suffix);
        if (found != std::string::npos) {
            last.erase(found);
        }
    }
    return last;
}

} // namespace FileManager
