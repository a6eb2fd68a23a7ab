// A controller of the SIS family behind its AACAPI driver: the driver's probe
// requests, SCSI pass-through to the controller's virtual enclosure-processor
// node and to devices by path, target and LUN, and the controller command
// 0x68 (a BMIC write) that carries a CSMI SSP or SMP pass-through buffer to
// a drive or expander behind the controller. When its description gives
// them, the virtual node also answers the controller's management reads
// (0x26) and writes (0x27), as a CISS controller answers them, knowing the
// devices behind the controller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/ciss_controller.h"
#include "sim/domain_management.h"
#include "sim/sas.h"
#include "sim/scsi_logical_unit.h"
#include "sim/topology.h"

namespace sim {

struct SisControllerSettings {
    ScsiAddress node;        // where the virtual node answers
    bool reportsNode = true; // the driver's command 706 tells where the node is
};

class SisController : public Target {
public:
    // Without `management` the node refuses the management commands.
    SisController(std::string name, SisControllerSettings settings,
                  std::optional<CissControllerSettings> management = std::nullopt, DomainDriveReports reports = {});

    const SisControllerSettings& settings() const { return settings_; }
    const CissController* management() const { return management_.controller(devices_); }
    // Drives by their 8-byte device address, expanders by SAS address.
    SasDomain& devices() { return devices_; }
    const SasDomain& devices() const { return devices_; }

private:
    const SisControllerSettings settings_;
    const DomainManagement management_;
    SasDomain devices_;
};

// The virtual node itself: an enclosure services logical unit with the SPC
// commands every unit answers, and the controller's report-LUNs commands in
// their 24-byte-entry forms: REPORT PHYSICAL LUNS (0xC3) lists the devices
// of the controller's domain by their addresses, REPORT LOGICAL LUNS (0xC4
// on this family) its logical drives, of which it has none, and the
// controller's management commands.
class SisVirtualNode : public scsi::LogicalUnit, public DomainReporter, public ManagementResponder {
public:
    SisVirtualNode(std::string name, scsi::Identity identity, std::shared_ptr<const SisController> controller);

    const SisController& controller() const { return *controller_; }
    const SasDomain& reportedDomain() const override { return controller_->devices(); }
    const CissController* managedController() const override { return controller_->management(); }

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    const std::shared_ptr<const SisController> controller_;
};

} // namespace sim
