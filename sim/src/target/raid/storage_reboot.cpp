#include "sim/storage_reboot.h"

#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/csmi_port.h"
#include "sim/sis_controller.h"

namespace sim {
namespace {

// The RAID controller a driver of an adapter runs; null for other drivers.
const CissController* controllerOf(const std::shared_ptr<Target>& driver) {
    if (const auto* ciss = dynamic_cast<const CissController*>(driver.get())) {
        return ciss;
    }
    if (const auto* sis = dynamic_cast<const SisController*>(driver.get())) {
        return sis->management();
    }
    if (const auto* port = dynamic_cast<const CsmiPort*>(driver.get())) {
        // A PQI driver's port: the controller stands at the all-zero address.
        const auto* responder = dynamic_cast<const ManagementResponder*>(port->domain().find(0).get());
        return responder != nullptr ? responder->managedController() : nullptr;
    }
    return nullptr;
}

} // namespace

std::vector<DeferredUpdatePlay> rebootStorage() {
    std::vector<DeferredUpdatePlay> plays;
    for (const std::shared_ptr<Adapter>& adapter : storage()->adapters()) {
        for (const std::shared_ptr<Target>& driver : driversOf(*adapter)) {
            if (const CissController* controller = controllerOf(driver)) {
                std::vector<DeferredUpdatePlay> played = controller->rebootDeferredUpdates();
                plays.insert(plays.end(), played.begin(), played.end());
            }
        }
    }
    return plays;
}

} // namespace sim
