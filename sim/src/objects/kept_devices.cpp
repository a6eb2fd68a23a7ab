#include "kept_devices.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/csmi_port.h"
#include "sim/sis_controller.h"

namespace sim {
namespace {

// Every device reached from the adapters: their targets and drivers, the
// devices a controller or port reaches, and the management side of a
// controller's unit. Each comes once, however many ways lead to it.
class Walk {
public:
    using DeviceVisit = std::function<void(const Target&, KeepsState&)>;
    using ControllerVisit = std::function<void(const CissController&)>;

    Walk(DeviceVisit device, ControllerVisit controller)
        : device_(std::move(device)), controller_(std::move(controller)) {}

    void storage(const Storage& storage) {
        for (const std::shared_ptr<Adapter>& adapter : storage.adapters()) {
            for (const std::shared_ptr<Target>& target : adapter->targets()) {
                visit(target);
            }
            for (const std::shared_ptr<Target>& driver : driversOf(*adapter)) {
                visit(driver);
            }
        }
    }

private:
    void visit(const std::shared_ptr<Target>& target) {
        if (!target || !seen_.insert(target.get()).second) {
            return;
        }
        if (auto* kept = dynamic_cast<KeepsState*>(target.get())) {
            device_(*target, *kept);
        }
        if (const auto* ciss = dynamic_cast<const CissController*>(target.get())) {
            controller(ciss);
        }
        if (const auto* port = dynamic_cast<const CsmiPort*>(target.get())) {
            domain(port->domain());
        }
        if (const auto* sis = dynamic_cast<const SisController*>(target.get())) {
            domain(sis->devices());
            controller(sis->management());
        }
        if (const auto* responder = dynamic_cast<const ManagementResponder*>(target.get())) {
            controller(responder->managedController());
        }
    }

    void domain(const SasDomain& domain) {
        for (const auto& [address, target] : domain.targets()) {
            visit(target);
        }
    }

    void controller(const CissController* controller) {
        if (controller == nullptr || !controllersSeen_.insert(controller).second) {
            return;
        }
        controller_(*controller);
        for (const std::shared_ptr<scsi::LogicalUnit>& unit : controller->units()) {
            visit(unit);
        }
    }

    DeviceVisit device_;
    ControllerVisit controller_;
    std::set<const Target*> seen_;
    // Apart: a controller is also a target, at the same address.
    std::set<const CissController*> controllersSeen_;
};

} // namespace

DeviceStates saveDeviceStates(const Storage& storage) {
    DeviceStates states;
    Walk([&](const Target& target, KeepsState& device) { device.saveState(states[target.name()]); },
         [&](const CissController& controller) { controller.saveState(states[controller.name()]); })
        .storage(storage);
    return states;
}

void restoreDeviceStates(const Storage& storage, const DeviceStates& states) {
    const auto recordOf = [&](const std::string& name) -> const DeviceState* {
        const auto found = states.find(name);
        return found == states.end() ? nullptr : &found->second;
    };
    Walk(
        [&](const Target& target, KeepsState& device) {
            if (const DeviceState* state = recordOf(target.name())) {
                device.restoreState(*state);
            }
        },
        [&](const CissController& controller) {
            if (const DeviceState* state = recordOf(controller.name())) {
                controller.restoreState(*state);
            }
        })
        .storage(storage);
}

} // namespace sim
