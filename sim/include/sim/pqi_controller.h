// A controller run by a PQI driver as its CSMI port reaches it: SSP to the
// all-zero device address lands on the controller itself, a storage array
// controller unit that answers the SPC commands every unit shares and the
// controller's report-LUNs commands in their 24-byte-entry forms: REPORT
// PHYSICAL LUNS (0xC3) lists the devices of the port's domain by their 8-byte
// addresses, REPORT LOGICAL LUNS (0xC2) its logical drives, of which it has
// none.
#pragma once

#include <span>
#include <string>

#include "sim/sas.h"
#include "sim/scsi_logical_unit.h"

namespace sim {

class PqiController : public scsi::LogicalUnit, public DomainReporter {
public:
    // `domain` is the port's: it holds this unit at address 0 and outlives it.
    PqiController(std::string name, scsi::Identity identity, const SasDomain& domain);

    const SasDomain& reportedDomain() const override { return domain_; }

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    const SasDomain& domain_;
};

} // namespace sim
