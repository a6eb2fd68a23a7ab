#include "sim/sis_controller.h"

namespace sim {

SisController::SisController(std::string name, SisControllerSettings settings)
    : Target(std::move(name)), settings_(settings) {}

SisVirtualNode::SisVirtualNode(std::string name, scsi::Identity identity)
    : LogicalUnit(std::move(name), 0x0D, std::move(identity), scsi::SenseFormat::Fixed) {}

std::span<const scsi::CommandRow> SisVirtualNode::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow, scsi::kTestUnitReadyRow, scsi::kRequestSenseRow,
                                            scsi::kReportLunsRow};
    return rows;
}

} // namespace sim
