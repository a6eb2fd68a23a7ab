// How the stand-in host drives the component: the `host` section of the
// machine's description (see examples/machine/README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct HostSettings {
    int installCalls = 1;                // 0, 1 or 2
    uint32_t textUnits = 4096;           // capacity of each text buffer, in UTF-16 units
    std::string language = "en";         // UTF-8
    std::vector<uint32_t> properties = {1, 2, 3, 4, 5, 6, 7, 8, 9};
};

// The settings of the process's machine (the defaults without a section).
// Loads the machine when no call has yet.
HostSettings hostSettings();

} // namespace plat
