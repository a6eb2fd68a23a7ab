#include "platform/testing.h"

#include <stdexcept>

#include "machine_state.h"
#include "scheduler.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/request_log.h"
#include "sim/storage_reboot.h"

namespace plat::test {

void useVirtualClock(bool on) { detail::Scheduler::instance().setVirtual(on); }

bool virtualClockInUse() { return detail::Scheduler::instance().virtualMode(); }

void setWatchdogLimit(uint32_t milliseconds) { detail::Scheduler::instance().setWatchdogLimit(milliseconds); }

void advance(uint64_t milliseconds) { detail::Scheduler::instance().advance(milliseconds * 1000u); }

bool loadMachine(const std::string& path, std::string* error) {
    // The machine going away saves its devices' state before the next reads it.
    sim::saveDeviceState();
    try {
        sim::setCurrentMachine(sim::Machine::load(path));
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
    detail::MachineState::instance().reset();
    sim::requestLog().clear();
    sim::requestLog().keepLast(sim::RequestLog::kDefaultKept);
    sim::faults().clear();
    return true;
}

void resetMachine() {
    sim::setCurrentMachine(sim::Machine::makeDefault());
    detail::MachineState::instance().reset();
    sim::requestLog().clear();
    sim::requestLog().keepLast(sim::RequestLog::kDefaultKept);
    sim::faults().clear();
}

void reboot() { sim::rebootStorage(); }

sim::RequestLog& requestLog() { return sim::requestLog(); }

sim::FaultTable& faults() { return sim::faults(); }

} // namespace plat::test
