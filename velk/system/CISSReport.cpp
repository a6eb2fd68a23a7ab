#include "velk/system/CISSReport.h"

#include "velk/commands/SCSIRequest.h"
#include "velk/system/CommandStatus.h"
#include "velk/system/OpenAddress.h"
#include "velk/system/SCSITransport.h"

#include <algorithm>

namespace Core::SysMod {

namespace {

constexpr uint32_t ReportTimeout = 1000;
constexpr uint8_t ReportCdbLength = 12;

constexpr std::size_t ListLengthSize = 4;

// False when the request failed or the controller ended it in another SCSI
// status than GOOD. `moved` is the bytes the reply moved, as the path
// reports them; `whole` tells whether it filled the buffer: the controller
// pass-through says so by its command status (2 for a data underrun) and
// the residual count, the other paths by the bytes they moved.
bool sendReport(const std::string& controllerAddress, uint8_t opcode, uint8_t format, RequestBuffer& reply,
                std::size_t& moved, bool& whole)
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
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(controllerAddress, fields, node);
    uint16_t commandStatus = CommandStatusSuccess;
    uint32_t transferred = 0;
    // A report the controller ends in CHECK CONDITION (a unit attention
    // after a reset, say) carries no list.
    if (!SendSCSICommand(node, fields, request, &commandStatus, &transferred) || request.bScsiStatus != 0) {
        return false;
    }
    moved = transferred;
    // Success and a data overrun (the buffer filled) leave the reply whole.
    whole = (commandStatus == CommandStatusSuccess || commandStatus == CommandStatusDataOverrun) &&
            moved >= reply.size();
    return true;
}

}  // namespace

bool ReadCISSReport(const std::string& controllerAddress, uint8_t opcode, uint8_t format, RequestBuffer& report,
                    std::size_t& entries, bool& whole)
{
    entries = 0;
    whole = false;
    RequestBuffer header(CISSReportHeaderSize);
    std::size_t moved = 0;
    if (!sendReport(controllerAddress, opcode, format, header, moved, whole)) {
        return false;
    }
    // A header that did not move the list length gives no list.
    if (moved < ListLengthSize) {
        return true;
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
    bool listWhole = false;
    if (!sendReport(controllerAddress, opcode, format, report, moved, listWhole)) {
        return false;
    }
    whole = whole && listWhole;
    // Only the entries the controller moved whole are read.
    const std::size_t movedEntries =
        moved > CISSReportHeaderSize ? (moved - CISSReportHeaderSize) / CISSReportEntrySize : 0;
    entries = std::min<std::size_t>(listLength / CISSReportEntrySize, movedEntries);
    return true;
}

}  // namespace Core::SysMod
