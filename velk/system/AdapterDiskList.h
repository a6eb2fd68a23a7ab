#pragma once
// The disks of one adapter as a discovery operation walks them, listed at
// construction (a fresh scan, or the adapter's cached list while the command
// cache is on).

#include <string>

#include "velk/core/List.h"

namespace Core::SysMod {

class AdapterDiskList {
public:
    explicit AdapterDiskList(const std::string& adapterAddress);

    Common::list<std::string> disks;
    // False when a disk of the list was not read whole.
    bool complete;
};

}  // namespace Core::SysMod
