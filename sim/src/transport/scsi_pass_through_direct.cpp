#include "scsi_pass_through_direct.h"

#include <algorithm>
#include <cstring>

#include "platform/storage_ioctl.h"
#include "scsi_exchange.h"

namespace sim {
namespace {

constexpr size_t kRecordSize = sizeof(SCSI_PASS_THROUGH_DIRECT);

// The checks the port driver makes before the command goes out, the
// adapter's longest transfer among them.
bool wellFormed(const SCSI_PASS_THROUGH_DIRECT& r, const ControlRequest& request) {
    if (r.Length != kRecordSize || r.CdbLength == 0 || r.CdbLength > sizeof r.Cdb ||
        r.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED || request.outputCapacity < kRecordSize ||
        r.DataTransferLength > request.object.adapter->limits().maximumLength) {
        return false;
    }
    return r.SenseInfoLength == 0 ||
           (r.SenseInfoOffset >= kRecordSize &&
            uint64_t{r.SenseInfoOffset} + r.SenseInfoLength <= request.outputCapacity);
}

} // namespace

uint32_t ScsiPassThroughDirect::controlCode() const { return IOCTL_SCSI_PASS_THROUGH_DIRECT; }

ControlReply ScsiPassThroughDirect::handle(const ControlRequest& request, RequestRecord& record) const {
    ControlReply reply;
    SCSI_PASS_THROUGH_DIRECT r;
    if (request.input.size() < kRecordSize) {
        reply.error = ERROR_INVALID_PARAMETER;
        return reply;
    }
    std::memcpy(&r, request.input.data(), kRecordSize);
    if (!wellFormed(r, request)) {
        reply.error = ERROR_INVALID_PARAMETER;
        return reply;
    }
    // Sent to a device's own object, the request goes to that device and its
    // class driver writes the device's address into the record.
    const ScsiAddress address = request.object.address.value_or(ScsiAddress{r.PathId, r.TargetId, r.Lun});
    r.PathId = address.path;
    r.TargetId = address.target;
    r.Lun = address.lun;
    const uint64_t buffer = reinterpret_cast<uintptr_t>(r.DataBuffer);
    const bool dataOut = r.DataIn == SCSI_IOCTL_DATA_OUT;
    record.transferLength = r.DataTransferLength;
    record.timeoutSeconds = r.TimeOutValue;

    scsi::Command command;
    command.cdb.assign(r.Cdb, r.Cdb + r.CdbLength);
    if (dataOut && r.DataTransferLength > 0 && !request.memory.read(buffer, r.DataTransferLength, command.dataOut)) {
        reply.error = ERROR_NOACCESS;
        return reply;
    }
    if (!dataOut) {
        command.dataInLength = r.DataTransferLength;
    }
    const ScsiDelivery delivery = deliverScsi(request.object, RequestKind::ScsiPassThrough, name(), address, std::move(command), record);
    if (delivery.systemError != 0) {
        reply.error = delivery.systemError;
        return reply;
    }
    const scsi::Result& result = delivery.result;
    // A device that goes to send data where the request only carries data
    // out: the adapter ends the command.
    if (dataOut && !result.dataIn.empty()) {
        reply.error = ERROR_IO_DEVICE;
        return reply;
    }
    record.scsiStatus = result.status;

    // Data in: what the target answered, up to the caller's buffer. Data
    // out taken short: the driver lowers the length to what was moved.
    if (dataOut) {
        r.DataTransferLength = r.DataTransferLength - delivery.dataOutCut + delivery.overstatement;
    } else {
        const std::vector<uint8_t> moved = delivery.dataInUpTo(r.DataTransferLength);
        if (!moved.empty() && !request.memory.write(buffer, moved)) {
            reply.error = ERROR_NOACCESS;
            return reply;
        }
        record.dataIn = Payload::of(moved);
        record.residual = r.DataTransferLength - static_cast<uint32_t>(moved.size());
        // The driver lowers the length to what was moved (an underrun).
        r.DataTransferLength = static_cast<ULONG>(moved.size()) + delivery.overstatement;
    }
    if (delivery.overstatement != 0) {
        record.claimed = r.DataTransferLength;
    }
    r.ScsiStatus = result.status;

    size_t returned = kRecordSize;
    std::vector<uint8_t> sense;
    if (result.status == scsi::kCheckCondition) {
        record.senseKey = result.sense.key;
        record.asc = result.sense.asc;
        record.ascq = result.sense.ascq;
        if (r.SenseInfoLength > 0) {
            sense = scsi::encodeSense(result.sense, result.senseFormat);
            sense.resize(std::min<size_t>(sense.size(), r.SenseInfoLength));
            returned = r.SenseInfoOffset + sense.size();
        }
    }
    r.SenseInfoLength = static_cast<UCHAR>(sense.size());

    // The output buffer starts as the input buffer, as with any buffered
    // control code; the record and the sense data are written over it.
    reply.output = request.input;
    reply.output.resize(returned, 0);
    std::memcpy(reply.output.data(), &r, kRecordSize);
    std::copy(sense.begin(), sense.end(), reply.output.begin() + static_cast<std::ptrdiff_t>(returned - sense.size()));
    return reply;
}

} // namespace sim
