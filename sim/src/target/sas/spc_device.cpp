#include "sim/spc_device.h"

#include <vector>

#include "../ses_pages.h"

namespace sim {

SpcDevice::SpcDevice(std::string name, uint8_t deviceType, scsi::Identity identity,
                     std::vector<scsi::Designator> designators, scsi::RawReplies raw)
    : LogicalUnit(std::move(name), deviceType, std::move(identity), scsi::SenseFormat::Fixed) {
    setGiven(std::move(designators), std::move(raw));
}

void SpcDevice::setEnclosure(ses::Enclosure enclosure) {
    std::lock_guard<std::mutex> guard(mutex_);
    enclosure_ = std::move(enclosure);
}

std::span<const scsi::CommandRow> SpcDevice::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow, scsi::kTestUnitReadyRow, scsi::kRequestSenseRow,
                                            scsi::kReportLunsRow};
    static const std::vector<scsi::CommandRow> enclosureRows = [] {
        std::vector<scsi::CommandRow> all(std::begin(rows), std::end(rows));
        const std::span<const scsi::CommandRow> ses = ses::enclosureRows();
        all.insert(all.end(), ses.begin(), ses.end());
        return all;
    }();
    if (deviceType() == scsi::kEnclosureServices) {
        return enclosureRows;
    }
    return rows;
}

} // namespace sim
