#include "ciss_pass_through.h"

#include <algorithm>

#include "driver_fault.h"
#include "miniport_buffer.h"
#include "platform/types.h"
#include "scsi_exchange.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/scsi.h"

namespace sim {
namespace {

constexpr const char* kRescanCommand = "CISS RESCAN";
constexpr const char* kMalformedCommand = "CISS PASS-THROUGH";

// The request after the header; offsets from the start of the buffer.
constexpr size_t kAddress = 28;
constexpr size_t kRequestTimeout = 36;
constexpr size_t kCdbLength = 38;
constexpr size_t kCdb = 40;
constexpr size_t kDirection = 56;
constexpr size_t kScsiStatus = 76;
constexpr size_t kCommandStatus = 78;
constexpr size_t kResidual = 80;  // the transfer length's bytes not moved, either way
constexpr size_t kSense = 92;
constexpr size_t kSenseSize = 40;
constexpr size_t kData = 148;
constexpr size_t kRequest = kData - MiniportBuffer::kHeader;

constexpr uint32_t kPassThrough = 2;  // the header's control code
// kDriver: a command the driver carries out itself, without data.
enum Direction : uint32_t { kDriver = 0, kRead = 1, kWrite = 2, kNoData = 4 };

constexpr uint8_t kRescan = 0x02;  // the driver's own command: look for devices that came or went

// Driver return codes.
constexpr uint32_t kInvalidRequest = 1;

// Command statuses.
enum CommandStatus : uint16_t {
    kSuccess = 0,
    kTargetStatus = 1,  // the device ended the command with a SCSI status
    kUnderrun = 2,
    kOverrun = 3,
    kInvalid = 4,  // no device at the address, or a command the controller cannot carry
};

ControlReply answered(MiniportBuffer& buffer) { return ControlReply{0, std::move(buffer.bytes())}; }

// A request the driver answers itself, moving no data: its rescan (the
// simulated buses never change on their own, so the driver finds what the
// topology holds and completes the command itself), or its refusal of a
// malformed request.
ControlReply ownAnswer(const ControlRequest& request, const CissController& controller, MiniportBuffer& buffer,
                       RequestRecord& record, bool rescan) {
    record.command = rescan ? kRescanCommand : kMalformedCommand;
    record.target = request.object.adapter->name();
    std::optional<uint8_t> opcode;
    if (rescan) {
        record.cdb = buffer.slice(kCdb, buffer.byte(kCdbLength));
        opcode = kRescan;
    }
    const DriverFault fault = driverFault({RequestKind::DriverNoData, request.object.name, record.transport,
                                           controller.name(), record.target, record.command, opcode},
                                          record);
    if (fault.systemError != 0) {
        return ControlReply{fault.systemError, {}};
    }
    if (fault.returnCode) {
        buffer.setReturnCode(*fault.returnCode);
    } else if (rescan) {
        buffer.put(kScsiStatus, scsi::kGood, 1);
        buffer.put(kCommandStatus, kSuccess, 2);
    } else {
        buffer.setReturnCode(kInvalidRequest);
    }
    return answered(buffer);
}

} // namespace

bool isCissDriverCommandName(const std::string& name) { return name == kRescanCommand || name == kMalformedCommand; }

ControlReply answerCissPassThrough(const ControlRequest& request, RequestRecord& record) {
    const auto controller = driverOf<CissController>(*request.object.adapter);
    if (!controller) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    MiniportBuffer buffer(request);
    const size_t length = buffer.payloadLength();
    const auto cdbLength = buffer.byte(kCdbLength);
    const auto direction = static_cast<uint32_t>(buffer.get(kDirection, 4));
    if (length >= kRequest) {
        record.requestTimeoutSeconds = static_cast<uint32_t>(buffer.get(kRequestTimeout, 2));
    }
    if (buffer.controlCode() == kPassThrough && length >= kRequest && cdbLength != 0 && cdbLength <= 16 &&
        direction == kDriver && buffer.byte(kCdb) == kRescan) {
        return ownAnswer(request, *controller, buffer, record, true);
    }
    if (buffer.controlCode() != kPassThrough || length < kRequest || cdbLength == 0 || cdbLength > 16 ||
        (direction != kRead && direction != kWrite && direction != kNoData)) {
        return ownAnswer(request, *controller, buffer, record, false);
    }
    const size_t dataLength = length - kRequest;
    record.transferLength = static_cast<uint32_t>(dataLength);

    CissAddress address;
    for (size_t i = 0; i < address.size(); ++i) {
        address[i] = buffer.byte(kAddress + i);
    }
    scsi::Command command;
    command.cdb = buffer.slice(kCdb, cdbLength);
    if (direction == kWrite) {
        command.dataOut = buffer.slice(kData, dataLength);
    } else if (direction == kRead) {
        command.dataInLength = dataLength;
    }
    const bool toController = address == CissAddress{};
    Adapter::Lookup found;
    if (toController) {
        found.target = controller;
    } else {
        found.target = controller->find(address);
    }
    found.luns = {0};
    const std::string targetText = request.object.adapter->name() + "/" + CissController::addressText(address);

    ScsiDelivery delivery;
    uint16_t commandStatus = kSuccess;
    if (!found.target) {
        // Nothing to select: the controller fails the command itself.
        record.target = targetText;
        record.cdb = command.cdb;
        commandStatus = kInvalid;
    } else {
        delivery = deliverScsiTo(request.object, RequestKind::CissPassThrough, record.transport.c_str(), targetText, found, std::move(command),
                                 record);
    }
    if (delivery.fault && delivery.fault->kind == FaultAction::Kind::Busy) {
        return ControlReply{ERROR_BUSY, {}};  // the driver turns the request away
    }
    if (delivery.systemError != 0) {
        return ControlReply{delivery.systemError, {}};
    }
    if (delivery.fault && delivery.fault->kind == FaultAction::Kind::ReturnCode) {
        buffer.setReturnCode(delivery.fault->error);
        return answered(buffer);
    }
    const scsi::Result& result = delivery.result;
    const std::vector<uint8_t> moved = direction == kRead ? delivery.dataInUpTo(dataLength) : std::vector<uint8_t>{};
    if (delivery.fault && delivery.fault->kind == FaultAction::Kind::CommandStatus) {
        commandStatus = static_cast<uint16_t>(delivery.fault->error);
    } else if (found.target) {
        if (result.status != scsi::kGood) {
            commandStatus = kTargetStatus;
        } else if (delivery.dataOutCut != 0) {
            commandStatus = kUnderrun;  // the device took less than the request carried
        } else if (direction != kRead) {
            commandStatus = delivery.overstatement != 0 ? kOverrun : kSuccess;
        } else {
            const size_t had = result.dataIn.size() + delivery.overstatement;
            commandStatus = delivery.dataInCut == 0 && had > dataLength ? kOverrun
                            : moved.size() < dataLength                 ? kUnderrun
                                                                        : kSuccess;
        }
    }
    record.scsiStatus = result.status;
    // An overrun stands for the bytes the device had: more than the buffer holds.
    if (delivery.overstatement != 0) {
        record.claimed = static_cast<uint32_t>(direction == kRead ? result.dataIn.size() : dataLength) +
                         delivery.overstatement;
    }

    if (direction == kRead) {
        buffer.write(kData, moved);
        record.dataIn = Payload::of(moved);
        record.residual = static_cast<uint32_t>(dataLength - moved.size());
        buffer.put(kResidual, record.residual, 4);
    } else if (direction == kWrite) {
        buffer.put(kResidual, delivery.dataOutCut, 4);
    }
    buffer.put(kScsiStatus, result.status, 1);
    buffer.put(kCommandStatus, commandStatus, 2);
    if (result.status == scsi::kCheckCondition) {
        record.senseKey = result.sense.key;
        record.asc = result.sense.asc;
        record.ascq = result.sense.ascq;
        std::vector<uint8_t> sense = scsi::encodeSense(result.sense, result.senseFormat);
        sense.resize(std::min(sense.size(), kSenseSize));
        buffer.write(kSense, sense);
    }
    return answered(buffer);
}

} // namespace sim
