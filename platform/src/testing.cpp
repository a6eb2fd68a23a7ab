/*
 * Test controls over the scheduler singleton and the current simulated machine: they switch and
 * drive the virtual clock, load or reset the machine, reboot storage, and install raw replies on
 * simulated devices reached by their device object names. Each installer resolves the name through
 * the storage topology and returns false when the name is unknown or leads to a device of another
 * kind.
 */
#include "platform/testing.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "machine_state.h"
#include "scheduler.h"
#include "sim/adapter_drivers.h"
#include "sim/ata_device.h"
#include "sim/ciss_controller.h"
#include "sim/csmi_port.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/nvme_drive.h"
#include "sim/request_log.h"
#include "sim/scsi_logical_unit.h"
#include "sim/storage_reboot.h"
#include "sim/topology.h"

namespace plat::test {

void useVirtualClock(bool on) { detail::Scheduler::instance().setVirtual(on); }

bool virtualClockInUse() { return detail::Scheduler::instance().virtualMode(); }

void setWatchdogLimit(uint32_t milliseconds) { detail::Scheduler::instance().setWatchdogLimit(milliseconds); }

// The scheduler's advance takes the value times 1000, so advance(5) passes 5000.
void advance(uint64_t milliseconds) { detail::Scheduler::instance().advance(milliseconds * 1000u); }

bool loadMachine(const std::string& path, std::string* error) {
    // The machine going away saves its devices' state before the next reads it.
    sim::saveDeviceState();
    try {
        // If Machine::load throws, setCurrentMachine is never reached: the previous machine stays
        // current and none of the resets below run.
        sim::setCurrentMachine(sim::Machine::load(path));
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
    // These resets run only once the new machine is in place, so machine state, the request log
    // (back to its default kept count) and the fault table start empty for it.
    detail::MachineState::instance().reset();
    sim::requestLog().clear();
    sim::requestLog().keepLast(sim::RequestLog::kDefaultKept);
    sim::faults().clear();
    return true;
}

void resetMachine() {
    // Unlike loadMachine, no device state is saved first, and nothing here reports failure.
    sim::setCurrentMachine(sim::Machine::makeDefault());
    detail::MachineState::instance().reset();
    sim::requestLog().clear();
    sim::requestLog().keepLast(sim::RequestLog::kDefaultKept);
    sim::faults().clear();
}

void reboot() { sim::rebootStorage(); }

void restartStorage() { sim::restartStorage(); }

namespace {

// The target a device object leads to, when it is of that kind.
template <class Kind>
std::shared_ptr<Kind> targetOf(const std::string& object) {
    // Objects without an address give null. The target at the address is cast to Kind, so a target
    // of another kind also gives null.
    const std::optional<sim::DeviceObject> found = sim::storage()->findObject(object);
    if (!found || !found->address) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Kind>(found->adapter->find(*found->address).target);
}

// The driver of that kind of the adapter a device object leads to.
template <class Kind>
std::shared_ptr<Kind> driverAt(const std::string& object) {
    const std::optional<sim::DeviceObject> found = sim::storage()->findObject(object);
    return found ? sim::driverOf<Kind>(*found->adapter) : nullptr;
}

} // namespace

bool setRawReplies(const std::string& object, const sim::scsi::RawReplies& raw) {
    const auto unit = targetOf<sim::scsi::LogicalUnit>(object);
    if (!unit) {
        return false;
    }
    unit->setRawReplies(raw);
    return true;
}

bool setPhysicalRawReplies(const std::string& object, uint16_t number, const sim::scsi::RawReplies& raw) {
    const auto controller = driverAt<sim::CissController>(object);
    // Physical units are found by number through the controller's physical addressing, not through
    // the device object's own address.
    const auto unit = controller ? controller->find(sim::CissController::physicalAddress(number)) : nullptr;
    if (!unit) {
        return false;
    }
    unit->setRawReplies(raw);
    return true;
}

bool setManagementReads(const std::string& object, const std::map<uint8_t, std::vector<uint8_t>>& reads) {
    const auto controller = driverAt<sim::CissController>(object);
    if (!controller) {
        return false;
    }
    controller->setRawReads(reads);
    return true;
}

bool setLunReports(const std::string& object, const sim::CissRawReports& reports) {
    const auto controller = driverAt<sim::CissController>(object);
    if (!controller) {
        return false;
    }
    controller->setRawReports(reports);
    return true;
}

bool setCsmiReplies(const std::string& object, const sim::CsmiRawReplies& raw) {
    const auto port = driverAt<sim::CsmiPort>(object);
    if (!port) {
        return false;
    }
    port->setRawReplies(raw);
    return true;
}

bool setSmpReplies(const std::string& object, uint64_t address, const sim::SmpRawReplies& raw) {
    const auto port = driverAt<sim::CsmiPort>(object);
    // The expander is looked up by its SAS address in the port's domain; any device there that is
    // not a SasExpander counts as missing.
    const auto expander = port ? std::dynamic_pointer_cast<sim::SasExpander>(port->domain().find(address)) : nullptr;
    if (!expander) {
        return false;
    }
    expander->setRawReplies(raw);
    return true;
}

bool setNvmeIdentifyReply(const std::string& object, const std::vector<uint8_t>& bytes) {
    // An NVMe drive is reached as the adapter's driver, whereas the ATA disk below is the target
    // at the object's address.
    const auto drive = driverAt<sim::NvmeDrive>(object);
    if (!drive) {
        return false;
    }
    drive->setRawIdentify(bytes);
    return true;
}

bool setIdentifyDeviceReply(const std::string& object, const std::vector<uint8_t>& bytes) {
    const auto disk = targetOf<sim::AtaDisk>(object);
    if (!disk) {
        return false;
    }
    disk->setRawIdentify(bytes);
    return true;
}

// Returns references to the simulator's own log and fault table, so tests see and change the live
// objects.
sim::RequestLog& requestLog() { return sim::requestLog(); }

sim::FaultTable& faults() { return sim::faults(); }

} // namespace plat::test
