#include "velk/system/CISSReport.h"

#include "velk/commands/SCSIRequest.h"
#include "velk/system/SCSITransport.h"

namespace Core::SysMod {

namespace {

constexpr uint32_t ReportTimeout = 1000;
constexpr uint8_t ReportCdbLength = 12;

bool sendReport(const std::string& controllerAddress, uint8_t opcode, uint8_t format, RequestBuffer& reply)
{
    uint8_t cdb[ReportCdbLength] = {opcode, format};
    PutBigEndian(cdb + 6, reply.size(), 4);
    Interface::SysMod::Command::SCSIRequest request{};
    request.u32Direction = 0;
    request.u32Timeout = ReportTimeout;
    request.pCdb = cdb;
    request.u8CdbLength = ReportCdbLength;
    request.pData = reply.data();
    request.u32DataLength = static_cast<uint32_t>(reply.size());
    // A report the controller ends in CHECK CONDITION (a unit attention
    // after a reset, say) carries no list.
    return SendSCSIRequest(controllerAddress, request) && request.bScsiStatus == 0;
}

}  // namespace

bool ReadCISSReport(const std::string& controllerAddress, uint8_t opcode, uint8_t format, RequestBuffer& report,
                    std::size_t& entries)
{
    entries = 0;
    RequestBuffer header(CISSReportHeaderSize);
    if (!sendReport(controllerAddress, opcode, format, header)) {
        return false;
    }
    const uint32_t listLength = static_cast<uint32_t>(header[0]) << 24 | static_cast<uint32_t>(header[1]) << 16 |
                                static_cast<uint32_t>(header[2]) << 8 | header[3];
    if (listLength > CISSReportMaxListLength) {
        return false;
    }
    if (listLength / CISSReportEntrySize == 0) {
        return true;
    }
    report = RequestBuffer(CISSReportHeaderSize + listLength);
    if (!sendReport(controllerAddress, opcode, format, report)) {
        return false;
    }
    entries = listLength / CISSReportEntrySize;
    return true;
}

}  // namespace Core::SysMod
