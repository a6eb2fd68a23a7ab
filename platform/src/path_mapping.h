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
};

// Normalises a Windows path against the current directory (no file system
// access). error is set when it leaves the drive or is not a drive path.
MappedPath normalise(std::u16string_view path);
// Normalises and maps onto the host, matching each existing component
// ignoring case.
MappedPath mapPath(std::u16string_view path);
// Windows path of a host path inside a drive folder; empty otherwise.
std::u16string hostToWindows(const std::string& hostPath);

// Host path of a Windows path given in the ANSI code page.
MappedPath mapAnsiPath(const char* path);

// Host path of the running executable ("" when it cannot be read).
std::string executableHostPath();

} // namespace plat::detail
