/*
 * Answers the AACAPI miniport requests of a SIS controller's driver. answerAacapi requires a
 * SisController behind the adapter and a buffer at least a header long, then names the request by
 * its control code. Pass-through goes to passThrough; every other code goes to ownRequest, unless
 * an injected driver fault ends it first. passThrough either opens a CSMI tunnel through tunnel,
 * when a BMIC write reaches the controller's virtual node, or delivers the CDB to the addressed
 * device; finishPassThrough writes the status, sense and moved length back into the request. Each
 * step returns an Answer: a non-zero system error replaces the whole reply, otherwise its return
 * code goes into the buffer header.
 */
#include "aacapi.h"

#include <algorithm>
#include <cstdio>

#include "../scsi/bytes.h"
#include "../scsi/sense_codes.h"
#include "command_names.h"
#include "csmi_pass_through.h"
#include "driver_fault.h"
#include "miniport_buffer.h"
#include "platform/types.h"
#include "scsi_exchange.h"
#include "sim/adapter_drivers.h"
#include "sim/sis_controller.h"

namespace sim {
namespace {

// Payload offsets of the firmware command and adapter information are written as this header size
// plus a distance.
constexpr size_t P = MiniportBuffer::kHeader;

// Control codes read from the buffer header; pass-through is left out of requestName, so its name
// comes from the formatted fallback.
enum : uint32_t {
    kPrepare = 0x4203B,
    kAdapterInfo = 0x42033,
    kControllerRequest = 0x4203F,
    kFirmwareCommand = 0x42260,
    kPassThrough = 0x42264,
};

// The driver's return codes: 1 is success.
constexpr uint32_t kDone = 1;
// Written into the header by setReturnCode when the driver turns a request away.
constexpr uint32_t kRefused = 0;

// SCSI pass-through request.
constexpr size_t kRequestSize = 28;
constexpr size_t kRequestStatus = 31;
constexpr size_t kScsiStatus = 32;
constexpr size_t kPath = 33;
constexpr size_t kTarget = 34;
constexpr size_t kLun = 35;
constexpr size_t kCdbLength = 38;
// Read as the room the caller gives for sense, and written back as the sense bytes actually
// returned.
constexpr size_t kSenseSize = 39;
constexpr size_t kFlags = 40;
constexpr size_t kDataLength = 44;
constexpr size_t kRequestTimeout = 48;
// The CDB field holds at most 16 bytes, so sense starts right after it at 116.
constexpr size_t kCdb = 100;
constexpr size_t kSense = 116;

// Bits of the word at kFlags, tested one by one, so a request may set either, both or neither.
constexpr uint32_t kDataIn = 0x40;
constexpr uint32_t kDataOut = 0x80;

// Request statuses.
constexpr uint8_t kSuccess = 0x01;
// Any SCSI status other than GOOD gives kError; the SCSI status field carries the detail.
constexpr uint8_t kError = 0x04;
constexpr uint8_t kInvalidRequest = 0x06;
constexpr uint8_t kSelectionTimeout = 0x0A;

// Firmware commands by number.
constexpr uint16_t kControllerFeatures = 703;
constexpr uint16_t kVirtualNodeAddress = 706;
// Set in the word at P + 112 in the answer to command 703 when the settings report the virtual
// node.
constexpr uint32_t kReportsVirtualNode = 1u << 16;

// Controller command 0x68: a BMIC write (0x27) whose byte 5 names the CSMI
// request it carries.
constexpr uint8_t kBmicWrite = 0x27;
constexpr uint8_t kCsmiTunnel = 0x68;

// The default is success: no system error and return code kDone. A non-zero systemError replaces
// the reply; otherwise returnCode goes into the header.
struct Answer {
    uint32_t systemError = 0;
    uint32_t returnCode = kDone;
};

// Unknown codes are formatted with five hex digits, so the pass-through code 0x42264 is named
// "AACAPI 0x42264".
std::string requestName(uint32_t code) {
    switch (code) {
    case kPrepare:
        return "AACAPI PREPARE";
    case kAdapterInfo:
        return "AACAPI ADAPTER INFO";
    case kControllerRequest:
        return "AACAPI CONTROLLER REQUEST";
    case kFirmwareCommand:
        return "AACAPI FIRMWARE COMMAND";
    default:
        char text[24];
        std::snprintf(text, sizeof text, "AACAPI 0x%05X", code);
        return text;
    }
}

// The carried CSMI buffer goes to a drive by its device address, or to an
// expander by SAS address; the record names that device.
std::optional<scsi::Sense> tunnel(const ControlRequest& request, RequestRecord& record, const SisController& sis,
                                  const std::vector<uint8_t>& cdb, std::vector<uint8_t>& data, uint32_t* systemError) {
    // Three checks, each failing with sense that points at the field: byte 5 names SSP or SMP
    // pass-through, bytes 7 and 8 give the data length, and the carried buffer's own header
    // repeats the code of byte 5.
    const uint8_t carried = cdb[5];
    if (carried != csmi::kSspPassThrough && carried != csmi::kSmpPassThrough) {
        return scsi::sense::invalidFieldInCdb(5);
    }
    // Bytes 7 and 8 are big-endian; for example 0x01 0x20 requires the data to be exactly 288
    // bytes.
    if (scsi::getBigEndian(cdb, 7, 2) != data.size()) {
        return scsi::sense::invalidFieldInCdb(7);
    }
    // Data is moved into inner here. On the refusal below it is not moved back, and the caller
    // then uses only the sense.
    MiniportBuffer inner(std::move(data));
    if (inner.size() < MiniportBuffer::kHeader || inner.controlCode() != carried) {
        return scsi::sense::kInvalidFieldInParameterList;
    }
    const csmi::Outcome outcome =
        carried == csmi::kSspPassThrough
            ? csmi::sspPassThrough(request.object, record.transport, sis.devices(), csmi::SspRoute::ByLogicalUnit,
                                   inner, record)
            : csmi::smpPassThrough(request.object, record.transport, sis.devices(), inner, record);
    *systemError = outcome.systemError;
    // The CSMI outcome's return code goes into the carried header, and the bytes move back into
    // data, which the caller returns as data-in.
    inner.setReturnCode(outcome.returnCode);
    data = std::move(inner.bytes());
    return std::nullopt;
}

// The outcome of a pass-through, written back into its request.
// The data length field comes back as the bytes moved: to the device, or
// back from it when it answers (and what a long answer claims beyond them).
Answer finishPassThrough(MiniportBuffer& b, RequestRecord& record, const ScsiDelivery& delivery, uint32_t flags,
                         uint32_t dataLength, size_t dataOffset, uint8_t senseSize) {
    const scsi::Result& result = delivery.result;
    record.scsiStatus = result.status;
    // Data-out counts what the device received: for 512 bytes with a 12-byte cut, moved is 500.
    uint32_t moved = flags & kDataOut ? dataLength - delivery.dataOutCut : 0;
    // Data-in replaces the count with the bytes returned, capped at dataLength: for 512 asked and
    // 36 returned, moved is 36 and residual 476. When both flags are set, data-in wins.
    if (flags & kDataIn) {
        const std::vector<uint8_t> in = delivery.dataInUpTo(dataLength);
        b.write(dataOffset, in);
        record.dataIn = Payload::of(in);
        record.residual = dataLength - static_cast<uint32_t>(in.size());
        moved = static_cast<uint32_t>(in.size());
    }
    // A long answer adds its overstatement to the reported length, and only then is the claimed
    // length recorded.
    moved += delivery.overstatement;
    if (delivery.overstatement != 0) {
        record.claimed = moved;
    }
    std::vector<uint8_t> sense;
    if (result.status == scsi::kCheckCondition) {
        record.senseKey = result.sense.key;
        record.asc = result.sense.asc;
        record.ascq = result.sense.ascq;
        sense = scsi::encodeSense(result.sense, result.senseFormat);
        // Sense is cut to the room the caller gave; with no CHECK CONDITION the size written back
        // is 0.
        sense.resize(std::min<size_t>(sense.size(), senseSize));
        b.write(kSense, sense);
    }
    b.put(kSenseSize, sense.size(), 1);
    b.put(kDataLength, moved, 4);
    b.put(kScsiStatus, result.status, 1);
    b.put(kRequestStatus, result.status == scsi::kGood ? kSuccess : kError, 1);
    return {};
}

Answer passThrough(const ControlRequest& request, RequestRecord& record, const SisController& sis, MiniportBuffer& b) {
    const uint8_t cdbLength = b.byte(kCdbLength);
    const uint8_t senseSize = b.byte(kSenseSize);
    const uint32_t flags = static_cast<uint32_t>(b.get(kFlags, 4));
    const uint32_t dataLength = static_cast<uint32_t>(b.get(kDataLength, 4));
    // Data starts at the first multiple of 8 at or after the end of the sense area at 116:
    // senseSize 32 ends at 148, giving 152, and senseSize 0 gives 120.
    const size_t dataOffset = (size_t{senseSize} + 123) / 8 * 8;
    const ScsiAddress address{b.byte(kPath), b.byte(kTarget), b.byte(kLun)};
    // The CDB is capped at 16 bytes before validation, so even a refused request records its CDB,
    // length and timeout.
    std::vector<uint8_t> cdb = b.slice(kCdb, std::min<size_t>(cdbLength, 16));
    record.cdb = cdb;
    record.transferLength = dataLength;
    record.requestTimeoutSeconds = static_cast<uint32_t>(b.get(kRequestTimeout, 4));
    // The request-size field must read 88, the CDB must be 1 to 16 bytes, and the data must lie
    // wholly inside the buffer.
    if (b.get(kRequestSize, 2) != 88 || cdbLength == 0 || cdbLength > 16 || b.size() < dataOffset + dataLength) {
        // A malformed request is answered in its status byte while the driver's return code stays
        // kDone.
        b.put(kRequestStatus, kInvalidRequest, 1);
        return {};
    }
    std::vector<uint8_t> data = b.slice(dataOffset, dataLength);
    ScsiDelivery delivery;
    scsi::Result& result = delivery.result;
    bool carried = false;  // the record holds the outcome of a command the tunnel carried
    // A tunnel needs the virtual node's address, a BMIC write and byte 6 naming the tunnel. At
    // least 9 CDB bytes are required because tunnel reads bytes 5, 7 and 8.
    if (address == sis.settings().node && cdb[0] == kBmicWrite && cdbLength >= 9 && cdb[6] == kCsmiTunnel) {
        // The carrier itself may fail before the controller opens it; what
        // it carries is logged and faulted under the device it reaches.
        record.target = request.object.adapter->addressText(address);
        // The tunnel name replaces the request name so that faults and the log match the carrier
        // as a tunnel.
        record.command = kTunnelCommand;
        const DriverFault carrierFault =
            driverFault({RequestKind::Tunnel, request.object.name, record.transport, sis.name(), record.target, record.command, cdb[0]},
                        record);
        // The controller answers a status of its own before the driver's refusals.
        if (const std::optional<FaultAction>& f = carrierFault.action) {
            using Kind = FaultAction::Kind;
            // The fault's error becomes the request status; no SCSI status or sense is written,
            // and nothing is carried.
            if (f->kind == Kind::CommandStatus) {
                b.put(kRequestStatus, f->error, 1);
                return {};
            }
            // These statuses are built without opening the tunnel; carried stays false, so
            // finishPassThrough writes them into this record.
            if (f->kind == Kind::CheckCondition || f->kind == Kind::Busy || f->kind == Kind::TaskSetFull) {
                if (f->kind == Kind::CheckCondition) {
                    result = scsi::checkCondition(f->sense, f->senseFormat);
                } else {
                    result.status = f->kind == Kind::Busy ? scsi::kBusy : scsi::kTaskSetFull;
                }
                return finishPassThrough(b, record, delivery, flags, dataLength, dataOffset, senseSize);
            }
        }
        // When a fault gives only a system error, the return code defaults to kDone, which the
        // reply ignores anyway.
        if (carrierFault.systemError != 0 || carrierFault.returnCode) {
            return {carrierFault.systemError, carrierFault.returnCode.value_or(kDone)};
        }
        // A short answer: the controller receives the carried buffer that many bytes short.
        delivery.dataOutCut = cutDataOut(carrierFault.action, data, record);
        // Out and back in: the carried buffer returns with its outcome.
        uint32_t systemError = 0;
        // A refused carrier becomes CHECK CONDITION under this record, because carried stays
        // false.
        if (auto refusal = tunnel(request, record, sis, cdb, data, &systemError)) {
            result = scsi::checkCondition(*refusal);
        } else {
            // The returned carried buffer becomes data-in, written back at dataOffset only when
            // the request sets kDataIn.
            result.dataIn = std::move(data);
            carried = true;
        }
        // A system error from the CSMI outcome ends the whole request, even after the carried
        // buffer was answered.
        if (systemError != 0) {
            return {systemError, kDone};
        }
    } else {
        // An address with no logical units gets a selection timeout and is never delivered, so the
        // target is named here.
        if (request.object.adapter->find(address).luns.empty()) {
            record.target = request.object.adapter->addressText(address);
            b.put(kRequestStatus, kSelectionTimeout, 1);
            return {};
        }
        scsi::Command command;
        command.cdb = cdb;
        // The data slice is sent only for data-out, and a data-in length is set only for data-in.
        if (flags & kDataOut) {
            command.dataOut = data;
        }
        if (flags & kDataIn) {
            command.dataInLength = dataLength;
        }
        delivery = deliverScsi(request.object, RequestKind::AacapiPassThrough, record.transport.c_str(), address, std::move(command), record);
        if (delivery.systemError != 0) {
            return {delivery.systemError, kDone};
        }
        if (delivery.fault && delivery.fault->kind == FaultAction::Kind::CommandStatus) {
            b.put(kRequestStatus, delivery.fault->error, 1);
            return {};
        }
        if (delivery.fault && delivery.fault->kind == FaultAction::Kind::ReturnCode) {
            return {0, delivery.fault->error};  // the driver answers; no device is asked
        }
    }
    // For a carried command, finishPassThrough writes into this throwaway record, so the inner
    // outcome that tunnel logged in record is kept.
    RequestRecord carrier;
    return finishPassThrough(b, carried ? carrier : record, delivery, flags, dataLength, dataOffset, senseSize);
}

// Commands 703 (features: bit 16 of the word at 112 when 706 is there) and
// 706 (where the virtual node answers).
Answer firmwareCommand(const SisController& sis, MiniportBuffer& b) {
    // The command number is at P + 4. The fixed fields checked next must match exactly, or the
    // request is refused.
    const uint16_t number = static_cast<uint16_t>(b.get(P + 4, 2));
    if (b.get(P + 0, 4) != 1 || b.byte(P + 6) != 4 || b.get(P + 8, 4) != 0x02000004 ||
        (number != kControllerFeatures && number != kVirtualNodeAddress) ||
        (number == kVirtualNodeAddress && !sis.settings().reportsNode) || b.size() < P + 512) {
        return {0, kRefused};
    }
    // Everything from P + 12 through P + 511 is cleared, so only the fields written below carry
    // values.
    b.clear(P + 12, 500);
    if (number == kControllerFeatures) {
        b.put(P + 112, sis.settings().reportsNode ? kReportsVirtualNode : 0, 4);
    } else {
        // The node's path, target and LUN each go into a two-byte field.
        b.put(P + 232, sis.settings().node.path, 2);
        b.put(P + 234, sis.settings().node.target, 2);
        b.put(P + 236, sis.settings().node.lun, 2);
    }
    return {};
}

// Adapter information; bit 1 of byte 256 asks for its second page.
Answer adapterInfo(MiniportBuffer& b) {
    if (b.size() < P + 512) {
        return {0, kRefused};
    }
    // The page word must be read before the clear below wipes it.
    const bool second = b.get(P + 0, 4) == 2;
    b.clear(P, 512);
    // The first page answers 0x02 at P + 256; the page asked for by a word of 2 answers 0.
    b.put(P + 256, second ? 0x00 : 0x02, 1);
    return {};
}

// The driver's own requests.
Answer ownRequest(const SisController& sis, MiniportBuffer& b, RequestRecord& record, uint32_t code) {
    switch (code) {
    // Prepare succeeds without touching the buffer.
    case kPrepare:
        return {};
    case kAdapterInfo:
        return adapterInfo(b);
    case kControllerRequest:
        // Only the payload's first byte is logged as the CDB; the request succeeds with at least
        // two payload bytes and is refused with fewer.
        record.cdb = {b.byte(P + 0)};
        return {0, b.payloadLength() >= 2 ? kDone : kRefused};
    case kFirmwareCommand:
        return firmwareCommand(sis, b);
    // Unknown codes are refused with return code 0; pass-through never reaches this switch.
    default:
        return {0, kRefused};
    }
}

} // namespace

// Matches the tunnel name, the four named requests, or "AACAPI " followed by a number, accepted
// only when requestName gives back exactly the same text.
bool isAacapiCommandName(const std::string& name) {
    if (name == kTunnelCommand) {
        return true;
    }
    for (const uint32_t code : {kPrepare, kAdapterInfo, kControllerRequest, kFirmwareCommand}) {
        if (name == requestName(code)) {
            return true;
        }
    }
    const std::optional<uint32_t> code = numberAfter(name, "AACAPI ");
    return code && name == requestName(*code);
}

ControlReply answerAacapi(const ControlRequest& request, RequestRecord& record) {
    ControlReply reply;
    // A null result, meaning the adapter's driver is not a SisController, fails the request as an
    // invalid function.
    const std::shared_ptr<SisController> sis = driverOf<SisController>(*request.object.adapter);
    MiniportBuffer b(request);
    if (!sis || b.size() < MiniportBuffer::kHeader) {
        reply.error = ERROR_INVALID_FUNCTION;
        return reply;
    }
    const uint32_t code = b.controlCode();
    record.command = requestName(code);
    // passThrough may later replace the target with the device address.
    record.target = request.object.adapter->name();
    Answer answer;
    std::optional<FaultAction> fault;  // of a request the driver answers itself
    if (code == kPassThrough) {
        answer = passThrough(request, record, *sis, b);
    } else {
        FaultSubject subject{RequestKind::DriverAnswer, request.object.name, record.transport, sis->name(),
                             record.target, record.command, std::nullopt};
        // A request with any payload counts as moving data for fault matching.
        subject.movesData = b.payloadLength() > 0;
        const DriverFault own = driverFault(subject, record);
        fault = own.action;
        // A fault ending in a system error or a return code skips ownRequest, so the buffer stays
        // as sent.
        answer = own.systemError != 0 || own.returnCode ? Answer{own.systemError, own.returnCode.value_or(kDone)}
                                                        : ownRequest(*sis, b, record, code);
    }
    // On a system error the reply carries no output.
    if (answer.systemError != 0) {
        reply.error = answer.systemError;
        return reply;
    }
    // The return code is stored in the header before the buffer is copied out, so both reply paths
    // include it.
    b.setReturnCode(answer.returnCode);
    // Pass-through returns the whole rewritten buffer; the other requests go through ownReply
    // along with the fault.
    reply.output = code == kPassThrough ? std::move(b.bytes()) : ownReply(b, fault, record);
    return reply;
}

} // namespace sim
