// The stand-in's per-process view of the simulated machine: its environment
// and the current directory, both reset when a new machine is loaded.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim/machine.h"

namespace plat::detail {

struct EnvironmentEntry {
    std::u16string name;   // as first given
    std::u16string value;
    std::string ansi;      // the value in the ANSI code page, for plat::getenv
};

class MachineState {
public:
    static MachineState& instance();

    std::mutex& mutex() { return mutex_; }
    // Keyed by the upper-cased name. Lock held.
    std::map<std::u16string, EnvironmentEntry>& environment();
    // Full Windows path of the current directory ("C:\dir"). Lock held.
    std::u16string& currentDirectory();
    // Drops the environment and current directory; they are rebuilt from the
    // current machine on next use.
    void reset();

private:
    std::mutex mutex_;
    bool environmentLoaded_ = false;
    std::map<std::u16string, EnvironmentEntry> environment_;
    std::u16string currentDirectory_;
};

} // namespace plat::detail
