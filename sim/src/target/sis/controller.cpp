#include "sim/sis_controller.h"

#include "../raid/ciss_report.h"
#include "sim/spc_device.h"

namespace sim {
namespace {

// A device's entry: drives by the peripheral type they report, expanders.
void appendDevice(std::vector<uint8_t>& report, uint64_t address, const Target& target) {
    CissAddress bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(address >> (8 * (7 - i)));
    }
    if (dynamic_cast<const SasExpander*>(&target) != nullptr) {
        ciss::appendPhysical(report, bytes, address, static_cast<uint8_t>(CissDeviceType::Expander), 0);
        return;
    }
    const auto* unit = dynamic_cast<const scsi::LogicalUnit*>(&target);
    if (unit == nullptr) {
        return;
    }
    switch (unit->deviceType()) {
    case scsi::kDirectAccess:
        ciss::appendPhysical(report, bytes, unit->identity().naa, static_cast<uint8_t>(CissDeviceType::SasDrive), 0);
        break;
    case scsi::kSequentialAccess:
        ciss::appendPhysical(report, bytes, unit->identity().naa, static_cast<uint8_t>(CissDeviceType::SasDrive),
                             ciss::kTapeFlag);
        break;
    case scsi::kEnclosureServices:
        ciss::appendPhysical(report, bytes, unit->identity().naa,
                             static_cast<uint8_t>(CissDeviceType::EnclosureProcessor), 0);
        break;
    default:
        break;
    }
}

scsi::Result reportPhysical(scsi::LogicalUnit& unit, const scsi::Command&) {
    std::vector<uint8_t> entries;
    for (const auto& [address, target] : static_cast<SisVirtualNode&>(unit).controller().devices().targets()) {
        appendDevice(entries, address, *target);
    }
    scsi::Result result;
    result.dataIn = ciss::reportHeader(static_cast<uint32_t>(entries.size()), ciss::kPhysicalFormat);
    result.dataIn.insert(result.dataIn.end(), entries.begin(), entries.end());
    return result;
}

scsi::Result reportLogical(scsi::LogicalUnit&, const scsi::Command&) {
    scsi::Result result;
    result.dataIn = ciss::reportHeader(0, ciss::kLogicalFormat);
    return result;
}

// C3 02 and C4 01, the allocation length in bytes 6 to 9.
const scsi::CommandRow kReportPhysicalRow{
    0xC3, 0x02, 12, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportPhysical};
const scsi::CommandRow kReportLogicalRow{
    0xC4, 0x01, 12, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportLogical};

} // namespace

SisController::SisController(std::string name, SisControllerSettings settings)
    : Target(std::move(name)), settings_(settings) {}

SisVirtualNode::SisVirtualNode(std::string name, scsi::Identity identity,
                               std::shared_ptr<const SisController> controller)
    : LogicalUnit(std::move(name), scsi::kEnclosureServices, std::move(identity), scsi::SenseFormat::Fixed),
      controller_(std::move(controller)) {}

std::span<const scsi::CommandRow> SisVirtualNode::commands() const {
    static const scsi::CommandRow rows[] = {scsi::kInquiryRow,  scsi::kTestUnitReadyRow, scsi::kRequestSenseRow,
                                            scsi::kReportLunsRow, kReportPhysicalRow,    kReportLogicalRow};
    return rows;
}

} // namespace sim
