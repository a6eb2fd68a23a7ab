#include "os_common/installer/KestrumStatus.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\KestrumStatus";
constexpr int32_t kMapLine = 29;
constexpr int32_t kFindLine = 38;

struct StatusPair {
    int32_t internal;
    int32_t host;
};

// Registration order of the installer's statuses.
constexpr StatusPair kInstallerStatuses[] = {
    {0, KestrumStatus::HostUpdated},            // nothing ended the run
    {2, KestrumStatus::HostNotAttempted},       // flash not required
    {3, KestrumStatus::HostNotAttempted},       // no flash attempt made
    {106, KestrumStatus::HostFatalError},       // dependency or tool failure
    {10, KestrumStatus::HostNotAttempted},      // help or version
    {102, KestrumStatus::HostNotAttempted},     // flashing interrupted
    {21, KestrumStatus::HostRebootRequired},    // deferred flash success
    {101, KestrumStatus::HostRebootRequired},   // deferred flash success with log
    {20, KestrumStatus::HostUpdated},           // immediate flash success
    {107, KestrumStatus::HostFatalError},       // flash failed
    {103, KestrumStatus::HostFatalError},       // flash not allowed
    {130, KestrumStatus::HostFatalError},       // command failure
    {140, KestrumStatus::HostFatalError},       // unexpected error
    {150, KestrumStatus::HostFatalError},       // internal error
};

} // namespace

int32_t KestrumStatus::map(int32_t internal) const
{
    const auto it = statuses_.find(internal);
    if (it == statuses_.end()) {
        throw UnknownExitStatusException(kSourceFile, kMapLine) << "Attempted to map status " << internal;
    }
    return it->second;
}

void KestrumStatus::insert(int32_t internal, int32_t host)
{
    const auto [it, inserted] = statuses_.emplace(internal, host);
    if (!inserted) {
        throw InvalidMapOverrideException(kSourceFile) << "Existing map: " << internal << " => " << it->second;
    }
}

StatusInterface::Mapping KestrumStatus::find(int32_t internal) const
{
    const auto it = statuses_.find(internal);
    if (it == statuses_.end()) {
        throw UnknownExitStatusException(kSourceFile, kFindLine) << "Attempted to map status " << internal;
    }
    return *it;
}

bool KestrumStatus::contains(int32_t internal) const
{
    return statuses_.count(internal) != 0;
}

std::string KestrumStatus::text(int32_t host) const
{
    switch (host) {
    case HostFatalError:
        return "A fatal error occurred. See engineering log for details.";
    case HostUpdated:
        return "Selected devices updated successfully.";
    case HostRebootRequired:
        return "A reboot is required to complete update.";
    case HostNotAttempted:
        return "Update not attempted (or interrupted). All selected devices are either up-to-date or have newer "
               "versions installed.";
    default:
        return "Unknown";
    }
}

void KestrumStatus::initialize()
{
    for (const StatusPair& pair : kInstallerStatuses) {
        insert(pair.internal, pair.host);
    }
}

} // namespace Ostrel
