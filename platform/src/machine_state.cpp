/*
 * Builds the process's environment and current directory lazily from the current machine. The
 * environment keeps the UTF-16 name and value plus an ANSI copy of each entry, and the directory
 * prefers the host working directory mapped to Windows. reset() clears both so the next call
 * rebuilds them.
 */
#include "machine_state.h"

#include <unistd.h>

#include "path_mapping.h"
#include "text.h"

namespace plat::detail {

MachineState& MachineState::instance() {
    // The instance is never destroyed.
    static auto* state = new MachineState;
    return *state;
}

std::map<std::u16string, EnvironmentEntry>& MachineState::environment() {
    if (!environmentLoaded_) {
        environmentLoaded_ = true;
        environment_.clear();
        for (const auto& [name, value] : sim::currentMachine()->environment) {
            EnvironmentEntry entry{utf8ToUtf16(name), utf8ToUtf16(value), {}};
            entry.ansi = utf16ToAnsi(entry.value);
            // Names that differ only in case share one key, so the last one read wins.
            environment_[upper(entry.name)] = std::move(entry);
        }
    }
    return environment_;
}

std::u16string& MachineState::currentDirectory() {
    if (currentDirectory_.empty()) {
        // A process started inside a drive folder starts there.
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) != nullptr) {
            currentDirectory_ = hostToWindows(buffer);
        }
        // The machine's configured directory is used when the host working directory does not map
        // to a Windows path.
        if (currentDirectory_.empty()) {
            currentDirectory_ = utf8ToUtf16(sim::currentMachine()->currentDirectory);
        }
    }
    return currentDirectory_;
}

void MachineState::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    environmentLoaded_ = false;
    environment_.clear();
    currentDirectory_.clear();
}

} // namespace plat::detail
