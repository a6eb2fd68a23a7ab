#include "sim/spc_device.h"

namespace sim {

SpcDevice::SpcDevice(std::string name, uint8_t deviceType, scsi::Identity identity)
    : LogicalUnit(std::move(name), deviceType, std::move(identity), scsi::SenseFormat::Fixed) {}

std::span<const scsi::CommandRow> SpcDevice::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow, scsi::kTestUnitReadyRow, scsi::kRequestSenseRow,
                                            scsi::kReportLunsRow};
    return rows;
}

} // namespace sim
