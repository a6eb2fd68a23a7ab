#include "sim/sis_controller.h"

#include "../raid/ciss_report.h"
#include "sim/spc_device.h"

namespace sim {

SisController::SisController(std::string name, SisControllerSettings settings,
                             std::optional<CissControllerSettings> management, DomainDriveReports reports)
    : Target(name),
      settings_(settings),
      management_(std::move(name), std::move(management), std::move(reports)) {}

SisVirtualNode::SisVirtualNode(std::string name, scsi::Identity identity,
                               std::shared_ptr<const SisController> controller)
    : LogicalUnit(std::move(name), scsi::kEnclosureServices, std::move(identity), scsi::SenseFormat::Fixed),
      controller_(std::move(controller)) {}

std::span<const scsi::CommandRow> SisVirtualNode::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow,        scsi::kTestUnitReadyRow,
                                            scsi::kRequestSenseRow,   scsi::kReportLunsRow,
                                            ciss::kDomainReportPhysicalRow, ciss::kNoLogicalDrivesC4Row,
                                            ciss::kManagementReadRow, ciss::kManagementWriteRow};
    return rows;
}

} // namespace sim
