// The fuzz targets that read package files: the bytes become a file on
// drive C: of a default simulated machine, where the component reads it
// through the platform stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/testing.h"

namespace filefuzz {

// Writes the bytes to the file at the path (created or truncated) on a
// default machine, started afresh with the process's first input, whose
// drive C: is the current directory. A file that cannot be written ends the
// run, since no input could be tried.
inline void WriteMachineFile(const std::u16string& path, const uint8_t* data, size_t size)
{
    static const bool started = (plat::test::resetMachine(), true);
    (void)started;
    FILE* file = _wfopen(path.c_str(), u"wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) {
        std::fprintf(stderr, "cannot write the fuzz input to the machine's drive\n");
        std::abort();
    }
    std::fclose(file);
}

// The path as the XML handlers take it (ASCII paths only).
inline std::string Narrow(const std::u16string& path)
{
    return std::string(path.begin(), path.end());
}

} // namespace filefuzz
