// The programs a simulated machine can start, as its description lists them.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct Program {
    std::string path;             // full Windows path of the program file ("C:\Tools\setup.exe")
    uint32_t exitCode = 0;        // what the process ends with
    uint32_t runMilliseconds = 0;  // how long it runs (on the machine's clock)
};

} // namespace sim
