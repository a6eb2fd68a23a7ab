// The flash-script dump the disk flash task logs when a flash through a
// script fails, over any buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "os_common/flash/pyrel/SCPyrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    Ostrel::SCPyrel::PyrelDump printer;
    Ostrel::SCPyrel::dump(data, static_cast<int32_t>(size), printer);
    if (printer.text().empty()) {
        std::fprintf(stderr, "the dump printed nothing\n");
        std::abort();
    }
    return 0;
}
