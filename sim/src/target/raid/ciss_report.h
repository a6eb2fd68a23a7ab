// The report-LUNs replies of controllers that name their devices by 8-byte
// CISS addresses: an 8-byte header (big-endian list length, then the format
// byte) and 24-byte entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/ciss_controller.h"

namespace sim::ciss {

constexpr size_t kReportEntry = 24;
constexpr uint8_t kPhysicalFormat = 0x02;
constexpr uint8_t kLogicalFormat = 0x01;
constexpr uint8_t kTapeFlag = 0x01;  // entry byte 17 of a SAS or SATA tape drive

std::vector<uint8_t> reportHeader(uint32_t listLength, uint8_t format);
// A physical device's entry: address, world-wide name, device type, flags.
void appendPhysical(std::vector<uint8_t>& report, const CissAddress& address, uint64_t worldWideName, uint8_t type,
                    uint8_t flags);

} // namespace sim::ciss
