#pragma once
// The report-LUNs commands of a CISS controller (physical 0xC3, logical 0xC2,
// or 0xC4 on a SIS controller): an 8-byte header whose big-endian list length
// counts the 24-byte entries after it.

#include "velk/system/RequestBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

constexpr std::size_t CISSReportHeaderSize = 8;
constexpr std::size_t CISSReportEntrySize = 24;
// More entries than 16-bit device numbers can name: a longer list is not believed.
constexpr uint32_t CISSReportMaxListLength = CISSReportEntrySize * 65536;

// Asks for the header, then for the whole list. `report` holds the header
// and, after it, `entries` entries the controller moved whole: of a list
// answered short, those before the first entry it cut. False (and no
// entries) when either request fails or ends in another SCSI status than
// GOOD, or the list length is past the bound. `whole` is false when a
// request was answered short (a data underrun, or fewer bytes moved than
// asked for); a header short of its list length gives no list.
bool ReadCISSReport(const std::string& controllerAddress, uint8_t opcode, uint8_t format, RequestBuffer& report,
                    std::size_t& entries, bool& whole);

}  // namespace Core::SysMod
