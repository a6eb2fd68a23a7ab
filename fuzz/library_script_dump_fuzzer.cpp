// The storage library's readable dump of a deferred-update flash script,
// over any buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "velk/operations/write/Pyrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = Pyrel::DumpScriptBuffer(data, size);
    if (text.rfind("Pyrel Header:\n", 0) != 0) {
        std::fprintf(stderr, "the dump does not begin with its header part:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
