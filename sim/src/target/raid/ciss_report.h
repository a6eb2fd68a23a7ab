// The report-LUNs replies of controllers that name their devices by 8-byte
// CISS addresses: an 8-byte header (big-endian list length, then the format
// byte) and 24-byte entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/ciss_controller.h"
#include "sim/sas.h"
#include "sim/scsi_logical_unit.h"

namespace sim::ciss {

constexpr size_t kReportEntry = 24;
constexpr uint8_t kPhysicalFormat = 0x02;
constexpr uint8_t kLogicalFormat = 0x01;
constexpr uint8_t kTapeFlag = 0x01;  // entry byte 17 of a SAS or SATA tape drive

std::vector<uint8_t> reportHeader(uint32_t listLength, uint8_t format);
// A physical device's entry: address, world-wide name, device type, flags.
void appendPhysical(std::vector<uint8_t>& report, const CissAddress& address, uint64_t worldWideName, uint8_t type,
                    uint8_t flags);
// REPORT PHYSICAL LUNS of a controller that names its devices by the 8-byte
// addresses of its domain: disks as device type 1, tape drives as 1 with the
// tape flag, enclosure processors as 6, expanders as 5 (under the address
// of the device number the controller knows them by, when they have one,
// with their SAS address as world-wide name); `self` (the reporting unit,
// when it lies in the domain too) is left out.
std::vector<uint8_t> domainReport(const SasDomain& domain, const Target* self = nullptr);

// The command rows of such a unit (a scsi::LogicalUnit that is also a
// DomainReporter): REPORT PHYSICAL LUNS (C3 02) with its domain's devices,
// and REPORT LOGICAL LUNS with no logical drives (C2 01, or C4 01 on the
// family that uses it), the allocation length in bytes 6 to 9.
extern const scsi::CommandRow kDomainReportPhysicalRow;
extern const scsi::CommandRow kNoLogicalDrivesC2Row;
extern const scsi::CommandRow kNoLogicalDrivesC4Row;

// The command rows of such a unit (a scsi::LogicalUnit that is also a
// ManagementResponder): the management read (0x26) and write (0x27)
// command blocks, 10 bytes.
extern const scsi::CommandRow kManagementReadRow;
extern const scsi::CommandRow kManagementWriteRow;

} // namespace sim::ciss
