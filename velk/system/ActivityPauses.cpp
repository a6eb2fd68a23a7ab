/*
 * Keeps one process-wide count of pauses per route, device address and selector. The count is
 * updated under the ledger's process mutex on each noted pause or resume, and OutstandingPauses
 * reads it as a snapshot. A pause adds one to its own key. A resume takes one from its own key, or
 * else from the same device's lowest selector, and erases a key whose count reaches 0.
 */
#include "velk/system/ActivityPauses.h"

#include <map>
#include <tuple>

#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/ProcessMutex.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/system/Direction.h"

namespace Core::SysMod {
namespace {

constexpr uint8_t kPauseOpcode = PauseBackgroundActivityTrait::kOpcode;
constexpr uint8_t kResumeOpcode = ResumeBackgroundActivityTrait::kOpcode;

using Key = std::tuple<ActivityRoute, std::string, uint32_t>;
using Lock = Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>;

struct Ledger {
    Common::Synchronization::ProcessMutex mutex;
    std::map<Key, unsigned> pauses;  // only counts above 0
};

Ledger& ledger()
{
    static Ledger kept;
    return kept;
}

void note(ActivityRoute route, const std::string& address, uint32_t selector, bool pause)
{
    Ledger& l = ledger();
    Lock lock(&l.mutex);
    const Key own(route, address, selector);
    if (pause) {
        ++l.pauses[own];
        return;
    }
    auto taken = l.pauses.find(own);
    if (taken == l.pauses.end()) {
        // Any other pause of the device: the lowest selector first.
        taken = l.pauses.lower_bound(Key(route, address, 0));
        if (taken == l.pauses.end() || std::get<0>(taken->first) != route || std::get<1>(taken->first) != address) {
            return;  // nothing held: the device counts the resume as unmatched
        }
    }
    if (--taken->second == 0) {
        l.pauses.erase(taken);
    }
}

}  // namespace

void NoteControllerActivityRequest(const std::string& address, const Interface::SysMod::Command::BMICRequest& request)
{
    // Requests that read from the controller are not counted, and neither are opcodes other than
    // pause and resume.
    if (request.u32Direction == DirectionIn || (request.bOpcode != kPauseOpcode && request.bOpcode != kResumeOpcode)) {
        return;
    }
    note(ActivityRoute::Controller, address, request.u32Selector, request.bOpcode == kPauseOpcode);
}

void NoteCSMIActivityRequest(const std::string& address, bool pause)
{
    note(ActivityRoute::CSMI, address, 0, pause);
}

std::vector<OutstandingPause> OutstandingPauses()
{
    Ledger& l = ledger();
    Lock lock(&l.mutex);
    std::vector<OutstandingPause> outstanding;
    for (const auto& [key, count] : l.pauses) {
        outstanding.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), count});
    }
    return outstanding;
}

}  // namespace Core::SysMod
