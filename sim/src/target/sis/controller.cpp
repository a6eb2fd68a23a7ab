#include "sim/sis_controller.h"

#include "../raid/ciss_report.h"
#include "sim/spc_device.h"

namespace sim {
namespace {

scsi::Result reportPhysical(scsi::LogicalUnit& unit, const scsi::Command&) {
    scsi::Result result;
    result.dataIn = ciss::domainReport(static_cast<SisVirtualNode&>(unit).controller().devices());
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
