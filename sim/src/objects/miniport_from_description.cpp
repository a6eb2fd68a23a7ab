#include "miniport_from_description.h"

#include <map>

#include "enclosure_from_description.h"
#include "sim/adapter_drivers.h"
#include "sim/pqi_controller.h"
#include "sim/sat_disk.h"
#include "sim/spc_device.h"
#include "sim/tape_drive.h"

namespace sim {
namespace {

using Kind = AddressedDeviceDescription::Kind;

// What a PQI controller's own unit says of itself in INQUIRY.
scsi::Identity controllerIdentity(const CsmiController& controller) {
    const std::string revision =
        std::to_string(controller.firmware[0] % 100) + "." + std::to_string(controller.firmware[1] % 100);
    return {"SIMVEND", "SIMPQI CTRL", revision.substr(0, 4), controller.serial.substr(0, 20), 0};
}

uint8_t expanderType(const AddressedDeviceDescription& device) {
    return device.fanout ? sas::kFanoutExpander : sas::kEdgeExpander;
}

// The links of one adapter's domain, by the names the description gives.
class Links {
public:
    Links(const std::string& adapterName, const MiniportDescription& d) : adapterName_(adapterName), d_(d) {}

    // The phys of `owner` with what each is attached to.
    std::vector<SasPhy> phys(const std::string& owner, const std::vector<SasPhyDescription>& described) const {
        std::vector<SasPhy> phys;
        std::map<std::string, unsigned> seen;  // links to each peer so far: the n-th meets the peer's n-th
        for (const SasPhyDescription& p : described) {
            SasPhy phy{p.id, p.port, p.linkRate, {}};
            if (!p.attached.empty()) {
                phy.attached = identify(p.attached);
                phy.attached.phy = backPhy(p.attached, owner, seen[p.attached]++);
                phy.attached.virtualPhy = p.virtualPhy;
            }
            phys.push_back(phy);
        }
        return phys;
    }

private:
    // What a device says of itself when a link comes up.
    SasAttached identify(const std::string& name) const {
        if (name == adapterName_) {
            return {d_.csmi ? d_.csmi->address : 0, sas::kEndDevice, sas::kSsp | sas::kStp | sas::kSmp, 0, 0, false};
        }
        for (const AddressedDeviceDescription& device : d_.devices) {
            if (device.name == name) {
                if (device.kind == Kind::Expander) {
                    return SasAttached{device.address, expanderType(device), 0, sas::kSmp, 0, false};
                }
                const uint8_t protocol = device.kind == Kind::SataDisk ? sas::kSata : sas::kSsp;
                return SasAttached{device.address, sas::kEndDevice, 0, protocol, 0, false};
            }
        }
        return {};
    }

    // The peer's phy that leads back to `owner`, for the n-th link between them.
    uint8_t backPhy(const std::string& peer, const std::string& owner, unsigned n) const {
        const std::vector<SasPhyDescription>* phys = nullptr;
        if (peer == adapterName_ && d_.csmi) {
            phys = &d_.csmi->phys;
        }
        for (const AddressedDeviceDescription& device : d_.devices) {
            phys = device.name == peer ? &device.phys : phys;
        }
        if (phys != nullptr) {
            for (const SasPhyDescription& p : *phys) {
                if (p.attached == owner && n-- == 0) {
                    return p.id;
                }
            }
        }
        return 0;
    }

    const std::string& adapterName_;
    const MiniportDescription& d_;
};

} // namespace

std::string pqiControllerName(const std::string& adapter) { return adapter + " controller"; }

std::string sisNodeName(const std::string& adapter) { return adapter + " node"; }

void attachMiniport(const std::shared_ptr<Adapter>& adapter, const MiniportDescription& d) {
    const Links links(adapter->name(), d);
    std::vector<std::pair<uint64_t, std::shared_ptr<Target>>> devices;
    for (const AddressedDeviceDescription& device : d.devices) {
        std::shared_ptr<Target> target;
        if (device.kind == Kind::Expander) {
            target = std::make_shared<SasExpander>(device.name, device.address, expanderType(device),
                                                   links.phys(device.name, device.phys), device.smpRaw,
                                                   device.number);
        } else if (device.kind == Kind::ScsiDisk) {
            target = std::make_shared<ScsiDisk>(device.name, device.disk);
        } else if (device.kind == Kind::SataDisk) {
            target = std::make_shared<SatDisk>(device.name, device.disk, device.ata);
        } else if (device.kind == Kind::Enclosure) {
            target = enclosure(device.name, device.disk, device.enclosure);
        } else {
            target = std::make_shared<TapeDrive>(device.name, device.disk.identity, device.disk.images);
        }
        devices.emplace_back(device.address, std::move(target));
    }
    DomainDriveReports reports;
    for (const AddressedDeviceDescription& device : d.devices) {
        if (device.report) {
            reports[device.address] = *device.report;
        }
    }
    auto fill = [&](SasDomain& into) {
        for (const auto& [address, target] : devices) {
            into.add(address, target);
        }
    };
    if (d.csmi) {
        CsmiPortSettings settings{d.csmi->driver, d.csmi->controller, d.csmi->address,
                                  links.phys(adapter->name(), d.csmi->phys), d.csmi->claimedPhyCount, d.csmi->raw};
        auto port = std::make_shared<CsmiPort>(adapter->name(), std::move(settings));
        fill(port->domain());
        if (d.csmi->phys.empty()) {
            // A controller run by a PQI driver: the all-zero address is the controller.
            port->domain().add(0, std::make_shared<PqiController>(pqiControllerName(adapter->name()),
                                                                  controllerIdentity(d.csmi->controller),
                                                                  port->domain(), d.csmi->management, reports));
        }
        attachDriver(adapter, port);
    }
    if (d.sis) {
        auto sis = std::make_shared<SisController>(adapter->name(), d.sis->settings, d.sis->management, reports);
        fill(sis->devices());
        adapter->attach(d.sis->settings.node,
                        std::make_shared<SisVirtualNode>(sisNodeName(adapter->name()), d.sis->nodeIdentity, sis));
        attachDriver(adapter, sis);
    }
    if (d.nvme) {
        attachDriver(adapter,
                     std::make_shared<NvmeDrive>(adapter->name(), d.nvme->identity, d.nvme->health, d.nvme->images));
    }
}

} // namespace sim
