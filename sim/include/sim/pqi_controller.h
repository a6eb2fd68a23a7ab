// A controller run by a PQI driver as its CSMI port reaches it: SSP to the
// all-zero device address lands on the controller itself, a storage array
// controller unit that answers the SPC commands every unit shares, the
// controller's report-LUNs commands in their 24-byte-entry forms (REPORT
// PHYSICAL LUNS (0xC3) lists the devices of the port's domain by their
// 8-byte addresses, REPORT LOGICAL LUNS (0xC2) its logical drives, of which
// it has none) and, when its description gives them, the controller's
// management reads (0x26) and writes (0x27), as a CISS controller answers
// them, knowing the domain's devices.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/ciss_controller.h"
#include "sim/domain_management.h"
#include "sim/sas.h"
#include "sim/scsi_logical_unit.h"

namespace sim {

class PqiController : public scsi::LogicalUnit, public DomainReporter, public ManagementResponder {
public:
    // `domain` is the port's: it holds this unit at address 0 and outlives it.
    // Without `management` the unit refuses the management commands.
    PqiController(std::string name, scsi::Identity identity, const SasDomain& domain,
                  std::optional<CissControllerSettings> management = std::nullopt, DomainDriveReports reports = {});

    const SasDomain& reportedDomain() const override { return domain_; }
    const CissController* managedController() const override { return management_.controller(domain_); }

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    const SasDomain& domain_;
    const DomainManagement management_;
};

} // namespace sim
