#include "sim/pqi_controller.h"

#include "../raid/ciss_report.h"
#include "sim/spc_device.h"

namespace sim {

PqiController::PqiController(std::string name, scsi::Identity identity, const SasDomain& domain,
                             std::optional<CissControllerSettings> management, DomainDriveReports reports)
    : LogicalUnit(name, scsi::kStorageArrayController, std::move(identity), scsi::SenseFormat::Fixed),
      domain_(domain),
      management_(std::move(name), std::move(management), std::move(reports)) {}

std::span<const scsi::CommandRow> PqiController::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow,        scsi::kTestUnitReadyRow,
                                            scsi::kRequestSenseRow,   scsi::kReportLunsRow,
                                            ciss::kDomainReportPhysicalRow, ciss::kNoLogicalDrivesC2Row,
                                            ciss::kManagementReadRow, ciss::kManagementWriteRow};
    return rows;
}

} // namespace sim
