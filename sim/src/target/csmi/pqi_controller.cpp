#include "sim/pqi_controller.h"

#include "../raid/ciss_report.h"
#include "sim/spc_device.h"

namespace sim {

PqiController::PqiController(std::string name, scsi::Identity identity, const SasDomain& domain)
    : LogicalUnit(std::move(name), scsi::kStorageArrayController, std::move(identity), scsi::SenseFormat::Fixed),
      domain_(domain) {}

std::span<const scsi::CommandRow> PqiController::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow,  scsi::kTestUnitReadyRow, scsi::kRequestSenseRow,
                                            scsi::kReportLunsRow, ciss::kDomainReportPhysicalRow,
                                            ciss::kNoLogicalDrivesC2Row};
    return rows;
}

} // namespace sim
