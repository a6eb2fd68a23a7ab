/*
 * Runs CSMI SSP and SMP pass-through against a SAS domain. Each function checks the buffer's
 * lengths, reads the destination address, records the target and command, and asks the domain for
 * the addressed target. A missing target, or one of the wrong kind, gets an open-reject connection
 * status and kFailed. An SSP command goes through deliverScsiTo, which applies the device's
 * faults, and its status, moved byte count and any sense are written back. An SMP request goes to
 * the expander after a driver fault check, and its response frame is written back, possibly
 * shortened.
 */
#include "csmi_pass_through.h"

#include <algorithm>

#include "command_names.h"
#include <cstdio>

#include "../scsi/operation_names.h"
#include "driver_fault.h"
#include "scsi_exchange.h"
#include "sim/faults.h"

namespace sim::csmi {
namespace {

// SSP pass-through buffer.
constexpr size_t kSspDestination = 32;
constexpr size_t kSspLogicalUnit = 40;
constexpr size_t kSspCdbLength = 48;
constexpr size_t kSspCdb = 52;
constexpr size_t kSspFlags = 68;
constexpr size_t kSspDataLength = 96;
constexpr size_t kSspConnectionStatus = 100;
constexpr size_t kSspStatus = 101;
constexpr size_t kSspDataPresent = 104;
constexpr size_t kSspScsiStatus = 105;
constexpr size_t kSspResponseLength = 106;
// Sense goes at 108 to 363 (256 bytes), the data byte count follows at 364 and the data starts at
// 368.
constexpr size_t kSspResponse = 108;
constexpr size_t kSspResponseSize = 256;
constexpr size_t kSspDataBytes = 364;
constexpr size_t kSspData = 368;

constexpr uint32_t kSspRead = 0x01;
constexpr uint32_t kSspWrite = 0x02;
constexpr uint8_t kSspCompleted = 1;
constexpr uint8_t kSenseDataPresent = 2;

// SMP pass-through buffer.
constexpr size_t kSmpDestination = 32;
constexpr size_t kSmpRequestLength = 40;
constexpr size_t kSmpRequest = 44;
// The request frame runs from 44 to 1064 (1020 bytes), and a frame of the same size starts at
// 1072, so the buffer needs at least 2092 bytes.
constexpr size_t kSmpConnectionStatus = 1064;
constexpr size_t kSmpResponseBytes = 1068;
constexpr size_t kSmpResponse = 1072;
constexpr size_t kSmpFrameSize = 1020;

// Connection statuses of both.
constexpr uint8_t kOpenAccept = 0;
constexpr uint8_t kOpenRejectNoDestination = 3;
constexpr uint8_t kOpenRejectProtocolNotSupported = 5;

// Two functions have names; any other byte gives a text such as "SMP 0x41", so every byte is named
// and isSmpFunctionName tries all 256.
std::string smpFunctionName(uint8_t function) {
    switch (function) {
    case 0x00:
        return "SMP REPORT GENERAL";
    case 0x10:
        return "SMP DISCOVER";
    default:
        char text[16];
        std::snprintf(text, sizeof text, "SMP 0x%02X", function);
        return text;
    }
}

} // namespace

bool isSmpFunctionName(const std::string& name) { return namedByAByte(name, smpFunctionName); }

std::string addressedTarget(const DeviceObject& object, uint64_t address) {
    return object.adapter->name() + "/" + sasAddressText(address);
}

Outcome sspPassThrough(const DeviceObject& object, const std::string& transport, const SasDomain& domain,
                       SspRoute route, MiniportBuffer& buffer, RequestRecord& record) {
    const uint8_t cdbLength = buffer.byte(kSspCdbLength);
    const uint32_t flags = static_cast<uint32_t>(buffer.get(kSspFlags, 4));
    const uint32_t dataLength = static_cast<uint32_t>(buffer.get(kSspDataLength, 4));
    // Rejects a buffer too short to reach the data, a CDB length outside 1 to 16, or a data length
    // running past the buffer; the sum is taken in 64 bits so a huge dataLength cannot wrap.
    if (buffer.size() < kSspData || cdbLength == 0 || cdbLength > 16 ||
        uint64_t{kSspData} + dataLength > buffer.size()) {
        return {0, kInvalidParameter};
    }
    const uint64_t address =
        buffer.getBig(route == SspRoute::ByDestination ? kSspDestination : kSspLogicalUnit, 8);
    scsi::Command command;
    command.cdb = buffer.slice(kSspCdb, cdbLength);
    if (flags & kSspWrite) {  // with the read flag too: out, and back in
        command.dataOut = buffer.slice(kSspData, dataLength);
    }
    if (flags & kSspRead) {
        command.dataInLength = dataLength;
    }
    record.transferLength = dataLength;

    const std::shared_ptr<Target> target = domain.find(address);
    // Anything that is not a SCSI target is refused without delivery: an existing target of
    // another kind gets protocol-not-supported, no target gets no-destination, and the record
    // still names the address and the CDB's operation.
    if (!std::dynamic_pointer_cast<ScsiTarget>(target)) {
        record.target = addressedTarget(object, address);
        record.command = scsi::operationName(command.cdb);
        record.cdb = command.cdb;
        buffer.put(kSspConnectionStatus, target ? kOpenRejectProtocolNotSupported : kOpenRejectNoDestination, 1);
        return {0, kFailed};
    }
    // deliverScsiTo applies the target's faults and runs the command; a system error or a
    // return-code fault ends the request here, leaving the buffer's status fields untouched.
    const ScsiDelivery delivery = deliverScsiTo(object, RequestKind::CsmiSsp, transport.c_str(), addressedTarget(object, address),
                                                Adapter::Lookup{target, {0}}, std::move(command), record);
    if (delivery.systemError != 0) {
        return {delivery.systemError, kSuccess};
    }
    if (delivery.fault && delivery.fault->kind == FaultAction::Kind::ReturnCode) {
        return {0, delivery.fault->error};
    }
    const scsi::Result& result = delivery.result;
    record.scsiStatus = result.status;

    // The bytes moved: to the device, or back from it when it answers.
    uint32_t dataBytes = flags & kSspWrite ? dataLength - delivery.dataOutCut : 0;
    if (flags & kSspRead) {
        const std::vector<uint8_t> data = delivery.dataInUpTo(dataLength);
        buffer.write(kSspData, data);
        record.dataIn = Payload::of(data);
        record.residual = dataLength - static_cast<uint32_t>(data.size());
        dataBytes = static_cast<uint32_t>(data.size());
    }
    // An overstatement added by delivery inflates the reported count, and the inflated count is
    // logged as claimed.
    dataBytes += delivery.overstatement;
    if (delivery.overstatement != 0) {
        record.claimed = dataBytes;
    }
    buffer.put(kSspConnectionStatus, kOpenAccept, 1);
    buffer.put(kSspStatus, kSspCompleted, 1);
    buffer.put(kSspScsiStatus, result.status, 1);
    buffer.put(kSspDataBytes, dataBytes, 4);
    // Sense is returned only for CHECK CONDITION, cut to the 256-byte response area, with its
    // length in two big-endian bytes.
    if (result.status == scsi::kCheckCondition) {
        record.senseKey = result.sense.key;
        record.asc = result.sense.asc;
        record.ascq = result.sense.ascq;
        std::vector<uint8_t> sense = scsi::encodeSense(result.sense, result.senseFormat);
        sense.resize(std::min(sense.size(), kSspResponseSize));
        buffer.put(kSspDataPresent, kSenseDataPresent, 1);
        buffer.putBig(kSspResponseLength, sense.size(), 2);
        buffer.write(kSspResponse, sense);
    }
    return {0, kSuccess};
}

Outcome smpPassThrough(const DeviceObject& object, const std::string& transport, const SasDomain& domain,
                       MiniportBuffer& buffer, RequestRecord& record) {
    const uint32_t requestLength = static_cast<uint32_t>(buffer.get(kSmpRequestLength, 4));
    // The buffer must reach past the response frame and the request must be 4 to 1020 bytes, which
    // keeps request[1] below in range.
    if (buffer.size() < kSmpResponse + kSmpFrameSize || requestLength < 4 || requestLength > kSmpFrameSize) {
        return {0, kInvalidParameter};
    }
    const uint64_t address = buffer.getBig(kSmpDestination, 8);
    const std::vector<uint8_t> request = buffer.slice(kSmpRequest, requestLength);
    record.target = addressedTarget(object, address);
    // Byte 1 of the request frame is the SMP function, and it names the logged command.
    record.command = smpFunctionName(request[1]);
    record.cdb = request;
    record.transferLength = requestLength;

    const std::shared_ptr<Target> target = domain.find(address);
    const auto expander = std::dynamic_pointer_cast<SasExpander>(target);
    if (!expander) {
        // Here the connection status is 4 bytes wide; the SSP buffer's is 1.
        buffer.put(kSmpConnectionStatus, target ? kOpenRejectProtocolNotSupported : kOpenRejectNoDestination, 4);
        return {0, kFailed};
    }
    const DriverFault fault =
        driverFault({RequestKind::Smp, object.name, transport, expander->name(), record.target, record.command, request[1]}, record);
    if (fault.systemError != 0 || fault.returnCode) {
        return {fault.systemError, fault.returnCode.value_or(kSuccess)};
    }
    std::vector<uint8_t> response = expander->smp(request);
    // The cap comes before any shortening: a 1100-byte answer becomes 1020, and a ShortAnswer of 8
    // then leaves 1012; a shortening larger than the frame empties it.
    response.resize(std::min(response.size(), kSmpFrameSize));
    if (fault.action && fault.action->kind == FaultAction::Kind::ShortAnswer) {
        // The response frame comes back that many bytes short, and its byte count with it.
        response.resize(response.size() - std::min<size_t>(response.size(), fault.action->bytes));
    }
    // Zeroing the frame first keeps the caller's bytes from showing past a short response.
    buffer.clear(kSmpResponse, kSmpFrameSize);
    buffer.write(kSmpResponse, response);
    buffer.put(kSmpConnectionStatus, kOpenAccept, 4);
    buffer.put(kSmpResponseBytes, expander->responseBytes(request, response), 4);
    record.dataIn = Payload::of(response);
    return {0, kSuccess};
}

} // namespace sim::csmi
