/*
 * Keeps the admitted controller names under the process-wide command-cache mutex, which each
 * member holds for its whole body. A single shared instance is created when the library loads.
 */
#include "velk/system/AllowedControllerList.h"

#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"

namespace Core::SysMod {

namespace {

using Guard = Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>;

// A linear scan with exact comparison.
bool holds(const Common::list<std::string>& names, const std::string& name)
{
    for (const std::string& held : names) {
        if (held == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

AllowedControllerList::AllowedControllerList(bool allowDuplicates) : names_(), allowDuplicates_(allowDuplicates) {}

void AllowedControllerList::add(const std::string& name)
{
    Guard guard(&Common::Synchronization::GetCommandCacheMutex());
    // The duplicate check and the append run under one lock, so two concurrent adds of the same
    // name cannot both pass the check.
    if (allowDuplicates_ || !holds(names_, name)) {
        names_.push_back(name);
    }
}

void AllowedControllerList::clear()
{
    Guard guard(&Common::Synchronization::GetCommandCacheMutex());
    names_.clear();
}

bool AllowedControllerList::contains(const std::string& name) const
{
    Guard guard(&Common::Synchronization::GetCommandCacheMutex());
    return holds(names_, name);
}

AllowedControllerList& GetAllowedControllerList()
{
    // A function-local static is constructed once, on the first call, and C++ makes that
    // construction thread-safe.
    static AllowedControllerList list;
    return list;
}

namespace {

// Made when the library is loaded, like the other identity tables.
const bool allowedListCreated = (GetAllowedControllerList(), true);

}  // namespace

}  // namespace Core::SysMod
