/*
 * Keeps a process-wide record of console calls for tests to read. AllocConsole, GetStdHandle and
 * the two screen buffer calls each check their input and update the shared allocated flag or
 * buffer size under one mutex. Each then appends a line naming the call, its stream and, on
 * failure, "failed". Standard handles carry the stream number itself, so no real console is
 * opened.
 */
#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/error.h"
#include "scheduler.h"

using plat::detail::noteCall;

namespace {

struct Console {
    std::mutex mutex;
    bool allocated = false;
    // Starts at 80 columns by 300 rows; SetConsoleScreenBufferSize changes it.
    COORD size{80, 300};
    std::vector<std::string> calls;
};

Console& console() {
    static auto* c = new Console;
    return *c;
}

// The standard stream a console handle stands for: the handle is the
// stream's number, negated, as GetStdHandle takes it.
bool streamOf(HANDLE handle, DWORD* which) {
    const auto value = static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
    // Values wider than 32 bits cannot be one of the three stream numbers and are rejected before
    // narrowing.
    if (reinterpret_cast<uintptr_t>(handle) > 0xFFFFFFFFu ||
        (value != STD_INPUT_HANDLE && value != STD_OUTPUT_HANDLE && value != STD_ERROR_HANDLE)) {
        return false;
    }
    *which = value;
    return true;
}

// Printed as signed, so STD_OUTPUT_HANDLE is logged as -11.
std::string streamName(DWORD which) { return std::to_string(static_cast<int32_t>(which)); }

BOOL record(Console& c, std::string call, BOOL result) {
    c.calls.push_back(result ? call : call + " failed");
    return result;
}

} // namespace

BOOL AllocConsole() {
    noteCall(__func__);
    Console& c = console();
    std::lock_guard<std::mutex> lock(c.mutex);
    // A second AllocConsole fails with ERROR_ACCESS_DENIED.
    if (c.allocated) {
        SetLastError(ERROR_ACCESS_DENIED);
        return record(c, "AllocConsole", FALSE);
    }
    c.allocated = true;
    return record(c, "AllocConsole", TRUE);
}

HANDLE GetStdHandle(DWORD which) {
    noteCall(__func__);
    Console& c = console();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (which != STD_INPUT_HANDLE && which != STD_OUTPUT_HANDLE && which != STD_ERROR_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        record(c, "GetStdHandle " + streamName(which), FALSE);
        return INVALID_HANDLE_VALUE;
    }
    record(c, "GetStdHandle " + streamName(which), TRUE);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(which));
}

BOOL GetConsoleScreenBufferInfo(HANDLE handle, CONSOLE_SCREEN_BUFFER_INFO* info) {
    noteCall(__func__);
    Console& c = console();
    std::lock_guard<std::mutex> lock(c.mutex);
    DWORD which = 0;
    const bool output = streamOf(handle, &which) && which != STD_INPUT_HANDLE;
    const std::string call = "GetConsoleScreenBufferInfo " + (output ? streamName(which) : std::string("?"));
    if (!output || info == nullptr) {
        // A bad or input handle reports ERROR_INVALID_HANDLE before a null info is checked.
        SetLastError(output ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return record(c, call, FALSE);
    }
    *info = CONSOLE_SCREEN_BUFFER_INFO{};
    info->dwSize = c.size;
    // The window shows at most 25 rows: at 80 by 300 it spans columns 0 to 79 and rows 0 to 24,
    // and the maximum window is 80 by 25.
    info->srWindow = SMALL_RECT{0, 0, static_cast<SHORT>(c.size.X - 1), static_cast<SHORT>(std::min<int>(c.size.Y, 25) - 1)};
    info->dwMaximumWindowSize = COORD{c.size.X, static_cast<SHORT>(std::min<int>(c.size.Y, 25))};
    info->wAttributes = 0x07;
    return record(c, call, TRUE);
}

BOOL SetConsoleScreenBufferSize(HANDLE handle, COORD size) {
    noteCall(__func__);
    Console& c = console();
    std::lock_guard<std::mutex> lock(c.mutex);
    DWORD which = 0;
    const bool output = streamOf(handle, &which) && which != STD_INPUT_HANDLE;
    const std::string call = "SetConsoleScreenBufferSize " + (output ? streamName(which) : std::string("?")) + " " +
                             std::to_string(size.X) + "x" + std::to_string(size.Y);
    if (!output) {
        SetLastError(ERROR_INVALID_HANDLE);
        return record(c, call, FALSE);
    }
    // Each side must lie in 1 to 32766; a rejected size still appears in the log with its numbers.
    if (size.X < 1 || size.Y < 1 || size.X > 32766 || size.Y > 32766) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return record(c, call, FALSE);
    }
    c.size = size;
    return record(c, call, TRUE);
}

std::vector<std::string> plat::consoleCalls() {
    Console& c = console();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Returns a copy, so the caller can read it while other calls keep appending.
    return c.calls;
}
