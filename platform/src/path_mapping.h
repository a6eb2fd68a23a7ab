// Windows paths onto the simulated machine's drive folders.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat::detail {

struct MappedPath {
    DWORD error = ERROR_SUCCESS;  // set when the path cannot be mapped
    std::u16string windows;       // full normalised Windows path ("C:\dir\file")
    std::string host;             // the host path
    bool exists = false;          // the host path exists
    // "\\.\NAME" and "\\?\NAME" name objects of the machine: NAME is here.
    bool objectName = false;
    std::u16string object;
    // The reserved device name ("NUL", "CON", "COM1", ...) the last element
    // stands for, upper-cased; the path is then no file (ERROR_FILE_NOT_FOUND).
    std::u16string device;
};

// Normalises a Windows path against the current directory (no file system
// access): "." and ".." resolved, trailing dots and spaces of the last
// element dropped. error is set when it leaves the drive or is not a drive
// path.
MappedPath normalise(std::u16string_view path);
// Normalises and maps onto the host, matching each existing component
// ignoring case. A name holding * ? " < > | or a control character fails
// with ERROR_INVALID_NAME. The reserved device names (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, with or without an extension, any case) are never
// files on a drive: as the last element they set device, elsewhere the path
// is not found.
MappedPath mapPath(std::u16string_view path);
// Windows path of a host path inside a drive folder; empty otherwise.
std::u16string hostToWindows(const std::string& hostPath);

// Host path of a Windows path given in the ANSI code page.
MappedPath mapAnsiPath(const char* path);

// Host path of the running executable ("" when it cannot be read).
std::string executableHostPath();

} // namespace plat::detail
