/*
 * Answers GetDiskFreeSpaceExW from the host file system. It maps the Windows path to a host path,
 * requires that path to name an existing directory, and copies the std::filesystem::space figures
 * into the outputs.
 */
#include "platform/disk_space.h"

#include <filesystem>
#include <system_error>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/thread.h"
#include "scheduler.h"

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* availableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
    plat::detail::noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    if (directory == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const plat::detail::MappedPath mapped = plat::detail::mapPath(directory);
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return FALSE;
    }
    std::error_code error;
    // A missing path, a file rather than a folder, and a failed status check all give
    // ERROR_PATH_NOT_FOUND.
    if (!mapped.exists || !std::filesystem::is_directory(mapped.host, error)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::filesystem::space_info space = std::filesystem::space(mapped.host, error);
    if (error) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Each output is optional; a null pointer just skips that figure.
    if (availableToCaller != nullptr) {
        availableToCaller->QuadPart = space.available;
    }
    if (totalBytes != nullptr) {
        totalBytes->QuadPart = space.capacity;
    }
    if (totalFreeBytes != nullptr) {
        totalFreeBytes->QuadPart = space.free;
    }
    return TRUE;
}
