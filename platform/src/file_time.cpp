/*
 * Converts host stat times into FILETIME values and provides GetFileTime and
 * FileTimeToLocalFileTime on top of them. GetFileTime stats the open handle and fills each
 * non-null output through toFileTime, while FileTimeToLocalFileTime rebuilds the 64-bit tick
 * count, shifts it by the time zone offset and splits it again.
 */
#include "platform/file_time.h"

#include <sys/stat.h>

#include "file_objects.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/thread.h"
#include "scheduler.h"

using plat::detail::noteCall;

namespace {

// Seconds added to a Unix second count to move it onto the FILETIME scale, whose unit is 100
// nanoseconds.
constexpr uint64_t kUnixToFileTimeSeconds = 11644473600ull;
constexpr int64_t kTicksPerMinute = 60 * 10000000ll;

} // namespace

// Seconds are shifted to the FILETIME epoch and scaled by ten million, and nanoseconds are divided
// by 100. For example, tv_sec 0 and tv_nsec 250 give 116444736000000000 + 2 ticks.
FILETIME plat::detail::toFileTime(const struct timespec& ts) {
    const uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + kUnixToFileTimeSeconds) * 10000000ull +
                           static_cast<uint64_t>(ts.tv_nsec) / 100u;
    // The tick count is split into its low and high 32 bits, in FILETIME's field order.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    noteCall(__func__);
    // When I/O is not allowed, the call fails before it touches the handle.
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    struct stat st;
    if (!plat::detail::statOpenFile(file, st)) {
        return FALSE;
    }
    // On the host, st_ctim is the last status change time, and it is what is reported here as the
    // creation time.
    if (creation != nullptr) {
        *creation = plat::detail::toFileTime(st.st_ctim);
    }
    if (lastAccess != nullptr) {
        *lastAccess = plat::detail::toFileTime(st.st_atim);
    }
    if (lastWrite != nullptr) {
        *lastWrite = plat::detail::toFileTime(st.st_mtim);
    }
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (fileTime == nullptr || localFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime);
    // The offset in minutes is scaled to ticks. An offset of +60 adds 36,000,000,000 ticks.
    const int64_t local = ticks + int64_t{plat::timeZoneOffsetMinutes()} * kTicksPerMinute;
    // A result before the epoch is refused. For example, a zero FILETIME with a negative offset
    // fails here.
    if (local < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    localFileTime->dwLowDateTime = static_cast<DWORD>(local);
    localFileTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(local) >> 32);
    return TRUE;
}
