#include "ciss_report.h"

#include <algorithm>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"
#include "sim/spc_device.h"

namespace sim::ciss {

std::vector<uint8_t> reportHeader(uint32_t listLength, uint8_t format) {
    std::vector<uint8_t> out(8, 0);
    scsi::putBigEndian(out, 0, listLength, 4);
    out[4] = format;
    return out;
}

void appendPhysical(std::vector<uint8_t>& report, const CissAddress& address, uint64_t worldWideName, uint8_t type,
                    uint8_t flags) {
    std::vector<uint8_t> entry(kReportEntry, 0);
    std::copy(address.begin(), address.end(), entry.begin());
    scsi::putBigEndian(entry, 8, worldWideName, 8);
    entry[16] = type;
    entry[17] = flags;
    report.insert(report.end(), entry.begin(), entry.end());
}

namespace {

// A device's entry: drives by the peripheral type they report, expanders
// under the device number the controller knows them by, else by their SAS
// address.
void appendDevice(std::vector<uint8_t>& report, uint64_t address, const Target& target) {
    CissAddress bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(address >> (8 * (7 - i)));
    }
    if (const auto* expander = dynamic_cast<const SasExpander*>(&target)) {
        if (const std::optional<uint16_t> number = expander->deviceNumber()) {
            bytes = CissController::physicalAddress(*number);
        }
        appendPhysical(report, bytes, address, static_cast<uint8_t>(CissDeviceType::Expander), 0);
        return;
    }
    const auto* unit = dynamic_cast<const scsi::LogicalUnit*>(&target);
    if (unit == nullptr) {
        return;
    }
    switch (unit->deviceType()) {
    case scsi::kDirectAccess:
        appendPhysical(report, bytes, unit->identity().naa, static_cast<uint8_t>(CissDeviceType::SasDrive), 0);
        break;
    case scsi::kSequentialAccess:
        appendPhysical(report, bytes, unit->identity().naa, static_cast<uint8_t>(CissDeviceType::SasDrive), kTapeFlag);
        break;
    case scsi::kEnclosureServices:
        appendPhysical(report, bytes, unit->identity().naa, static_cast<uint8_t>(CissDeviceType::EnclosureProcessor),
                       0);
        break;
    default:
        break;
    }
}

} // namespace

std::vector<uint8_t> domainReport(const SasDomain& domain, const Target* self) {
    std::vector<uint8_t> entries;
    for (const auto& [address, target] : domain.targets()) {
        if (target.get() != self) {
            appendDevice(entries, address, *target);
        }
    }
    std::vector<uint8_t> report = reportHeader(static_cast<uint32_t>(entries.size()), kPhysicalFormat);
    report.insert(report.end(), entries.begin(), entries.end());
    return report;
}

namespace {

scsi::Result reportPhysical(scsi::LogicalUnit& unit, const scsi::Command&) {
    scsi::Result result;
    result.dataIn = domainReport(dynamic_cast<const DomainReporter&>(unit).reportedDomain(), &unit);
    return result;
}

scsi::Result reportNoLogicalDrives(scsi::LogicalUnit&, const scsi::Command&) {
    scsi::Result result;
    result.dataIn = reportHeader(0, kLogicalFormat);
    return result;
}

scsi::Result management(scsi::LogicalUnit& unit, const scsi::Command& command) {
    const CissController* controller = dynamic_cast<const ManagementResponder&>(unit).managedController();
    if (controller == nullptr) {
        return scsi::checkCondition(scsi::sense::kInvalidOperationCode);
    }
    return controller->management(command);
}

} // namespace

const scsi::CommandRow kDomainReportPhysicalRow{
    0xC3, 0x02, 12, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportPhysical};
const scsi::CommandRow kNoLogicalDrivesC2Row{
    0xC2, 0x01, 12, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportNoLogicalDrives};
const scsi::CommandRow kNoLogicalDrivesC4Row{
    0xC4, 0x01, 12, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportNoLogicalDrives};
// The controller cuts a management read's reply itself: not every read
// carries its length in bytes 7-8.
const scsi::CommandRow kManagementReadRow{
    0x26, std::nullopt, 10, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, true, management};
const scsi::CommandRow kManagementWriteRow{
    0x27, std::nullopt, 10, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, true, management};

} // namespace sim::ciss
