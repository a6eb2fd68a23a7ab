/*
 * Helpers for an install log: the executable's version text, date and time stamps in the system
 * locale's format, and creation of the folders of a log path. Every text result goes through
 * copyText. copyText writes at most size - 1 characters plus a terminator and leaves a null or
 * zero-sized buffer untouched.
 */
#include "Source/basecomp/LogUtilities.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Source/basecomp/TextUtilities.h"
#include "platform/date_format.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/system_info.h"
#include "platform/version_info.h"

namespace {

constexpr size_t kTimestampCharacters = 256;

void copyText(const std::u16string& text, WCHAR* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    const size_t count = std::min(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    buffer[count] = 0;
}

// Each byte becomes one character unchanged, which is enough for the ASCII digits and dots of the
// version text.
std::u16string widen(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string logTime()
{
    WCHAR time[kTimestampCharacters] = {};
    // On failure the zero-filled buffer yields an empty time.
    GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, nullptr, nullptr, time,
                   kTimestampCharacters);
    return time;
}

} // namespace

bool GetModuleVersionText(WCHAR* buffer, size_t size)
{
    WCHAR executable[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, executable, MAX_PATH) == 0) {
        return false;
    }
    // Converted to ANSI for the A forms of the version APIs.
    const std::string path = AnsiText(executable);
    DWORD handle = 0;
    const DWORD blockSize = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (blockSize == 0) {
        return false;
    }
    std::vector<char> block(blockSize);
    void* value = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), handle, blockSize, block.data()) ||
        !VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    copyText(widen(text), buffer, size);
    return true;
}

void GetLogTimestamp(WCHAR* buffer, size_t size)
{
    WCHAR date[kTimestampCharacters] = {};
    GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, kTimestampCharacters);
    const std::u16string timestamp = std::u16string(date) + u' ' + logTime();
    // Capped at 255 characters before the caller's size is applied.
    copyText(timestamp.substr(0, kTimestampCharacters - 1), buffer, size);
}

void GetLogTime(WCHAR* buffer, size_t size)
{
    copyText(logTime(), buffer, size);
}

void CreateLogDirectories(const WCHAR* path)
{
    if (path == nullptr) {
        return;
    }
    const std::u16string full = path;
    // The drive ("C:") stays as it is; each folder below it is created in turn.
    size_t at = full.size() >= 2 && full[1] == u':' ? 2 : 0;
    while (at < full.size() && full[at] == u'\\') {
        ++at;
    }
    while (at < full.size()) {
        size_t end = full.find(u'\\', at);
        if (end == std::u16string::npos) {
            end = full.size();
        }
        if (end > at) {
            CreateDirectoryW(full.substr(0, end).c_str(), nullptr);
        }
        at = end + 1;
    }
}
