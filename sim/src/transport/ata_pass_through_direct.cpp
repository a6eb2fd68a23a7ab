/*
 * Handles IOCTL_ATA_PASS_THROUGH_DIRECT. It copies the caller's record, validates its length,
 * direction and transfer size, and unpacks the task files into an ata::Input. It then reads
 * outgoing data from caller memory, finds an AtaTarget at the object's or the record's address,
 * and asks the fault registry about the command. A fault either ends the request, gives a status
 * the drive would report without running, or lets executeAta run with data cut short. Data-in is
 * then written to caller memory, and the result's registers go back into the task files of the
 * returned record.
 */
#include "ata_pass_through_direct.h"

#include "command_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ata_pass_through.h"
#include "scsi_exchange.h"
#include "sim/ata_device.h"
#include "sim/faults.h"

namespace sim {
namespace {

constexpr size_t kRecordSize = sizeof(ATA_PASS_THROUGH_DIRECT);
constexpr const char* kSmartReadLog = "SMART READ LOG";

// A command by its opcode; SMART by its feature as well.
std::string commandName(uint8_t command, uint16_t features) {
    // SMART commands are told apart by the low byte of their feature; feature 0xD5 is named as a
    // log read.
    if (command == 0xB0 && static_cast<uint8_t>(features) == 0xD5) {
        return kSmartReadLog;
    }
    switch (command) {
    case 0xEC:
        return "IDENTIFY DEVICE";
    case 0x92:
        return "DOWNLOAD MICROCODE";
    case 0x27:
        return "READ NATIVE MAX ADDRESS EXT";
    case 0x2F:
        return "READ LOG EXT";
    case 0x08:
        return "DEVICE RESET";
    default:
        char text[16];
        std::snprintf(text, sizeof text, "ATA 0x%02X", command);
        return text;
    }
}

} // namespace

bool AtaPassThroughDirect::isCommandName(const std::string& name) {
    // commandName with feature 0 can never produce the SMART READ LOG name, so that name is
    // matched on its own.
    return name == kSmartReadLog || namedByAByte(name, [](uint8_t command) { return commandName(command, 0); });
}

uint32_t AtaPassThroughDirect::controlCode() const { return IOCTL_ATA_PASS_THROUGH_DIRECT; }

ControlReply AtaPassThroughDirect::handle(const ControlRequest& request, RequestRecord& record) const {
    ATA_PASS_THROUGH_DIRECT r;
    // Both buffers must hold a whole record, because the reply is the updated record itself.
    if (request.input.size() < kRecordSize || request.outputCapacity < kRecordSize) {
        return ControlReply{ERROR_INVALID_PARAMETER, {}};
    }
    std::memcpy(&r, request.input.data(), kRecordSize);
    const bool dataIn = (r.AtaFlags & ATA_FLAGS_DATA_IN) != 0;
    const bool dataOut = (r.AtaFlags & ATA_FLAGS_DATA_OUT) != 0;
    // The record's Length must equal the structure size; the two directions are exclusive; a
    // direction needs a non-zero length; and the length must stay within the adapter's maximum
    // transfer.
    if (r.Length != kRecordSize || (dataIn && dataOut) || ((dataIn || dataOut) && r.DataTransferLength == 0) ||
        r.DataTransferLength > request.object.adapter->limits().maximumLength) {
        return ControlReply{ERROR_INVALID_PARAMETER, {}};
    }
    const bool extend = (r.AtaFlags & ATA_FLAGS_48BIT_COMMAND) != 0;
    const uint8_t* cur = r.CurrentTaskFile;
    const uint8_t* prev = r.PreviousTaskFile;
    ata::Input in;
    // In a 48-bit command the previous task file holds the high byte: prev 0x12 and cur 0x34 give
    // features 0x1234.
    in.features = static_cast<uint16_t>((extend ? prev[0] << 8 : 0) | cur[0]);
    in.count = static_cast<uint16_t>((extend ? prev[1] << 8 : 0) | cur[1]);
    // The current task file gives LBA bits 0 to 23, and a 48-bit command adds bits 24 to 47 from
    // the previous one.
    in.lba = uint64_t{cur[2]} | uint64_t{cur[3]} << 8 | uint64_t{cur[4]} << 16;
    if (extend) {
        in.lba |= uint64_t{prev[2]} << 24 | uint64_t{prev[3]} << 32 | uint64_t{prev[4]} << 40;
    }
    in.device = cur[5];
    in.command = cur[6];

    // DataBuffer is an address in the caller's memory, reached only through request.memory.
    const uint64_t buffer = reinterpret_cast<uintptr_t>(r.DataBuffer);
    std::vector<uint8_t> out;
    if (dataOut && !request.memory.read(buffer, r.DataTransferLength, out)) {
        return ControlReply{ERROR_NOACCESS, {}};
    }
    // The object's own address wins over the path, target and LUN in the record.
    const ScsiAddress address = request.object.address.value_or(ScsiAddress{r.PathId, r.TargetId, r.Lun});
    const Adapter::Lookup found = request.object.adapter->find(address);
    record.target = request.object.adapter->addressText(address);
    record.command = commandName(in.command, in.features);
    // The log's CDB is the eight bytes of the current task file.
    record.cdb = {cur, cur + 8};
    record.transferLength = r.DataTransferLength;
    record.timeoutSeconds = r.TimeOutValue;
    record.dataOut = Payload::of(out);
    auto* target = dynamic_cast<AtaTarget*>(found.target.get());
    // A device that is not ATA gives an invalid function; no device at all gives a semaphore
    // timeout.
    if (target == nullptr) {
        return ControlReply{found.target ? ERROR_INVALID_FUNCTION : ERROR_SEM_TIMEOUT, {}};
    }
    FaultSubject subject{RequestKind::AtaPassThrough, request.object.name, name(), found.target->name(), record.target, record.command, in.command};
    subject.ataCommand = in.command;
    subject.movesData = dataIn || dataOut;
    const std::optional<FaultAction> fault = faults().onRequest(subject);
    ata::Output result;
    if (fault) {
        record.fault = describe(*fault);
        uint32_t error = 0;
        // A fault that ends the request returns its system error with no record.
        if (faultEndsRequest(*fault, &error)) {
            return ControlReply{error, {}};
        }
    }
    if (fault && fault->kind == FaultAction::Kind::Busy) {
        result.status = 0x80;  // BSY: the device never took the command
    } else if (fault && fault->kind == FaultAction::Kind::CheckCondition) {
        // The drive aborts the command without running it: ERR set, ABRT.
        result.status = ata::kStatusReady | ata::kStatusSeekComplete | ata::kStatusError;
        result.error = ata::kErrorAbort;
    } else if (fault && fault->kind == FaultAction::Kind::DataRequest) {
        // DRQ without ERR: the device still waits for data and took nothing.
        result.status = ata::kStatusReady | ata::kStatusSeekComplete | ata::kStatusDataRequest;
    } else {
        // Data taken short: the driver reports what moved.
        r.DataTransferLength -= cutDataOut(fault, out, record);
        result = target->executeAta(in, out);
    }
    // A command the drive did not run moved none of its data out.
    if (dataOut && fault && (fault->kind == FaultAction::Kind::Busy || fault->kind == FaultAction::Kind::CheckCondition ||
                             fault->kind == FaultAction::Kind::DataRequest)) {
        // The full length becomes the residual and none is reported moved.
        record.residual = r.DataTransferLength;
        r.DataTransferLength = 0;
    }
    if (dataIn) {
        // Only a short answer shortens the data-in, after it is capped at the transfer length.
        const uint32_t cut = fault && fault->kind == FaultAction::Kind::ShortAnswer ? fault->bytes : 0;
        const std::vector<uint8_t> moved = cappedThenCut(result.dataIn, r.DataTransferLength, cut);
        // An empty answer skips the memory write.
        if (!moved.empty() && !request.memory.write(buffer, moved)) {
            return ControlReply{ERROR_NOACCESS, {}};
        }
        record.dataIn = Payload::of(moved);
        record.residual = r.DataTransferLength - static_cast<uint32_t>(moved.size());
        // With 512 asked and 500 moved, the residual is 12 and the length reported is 500.
        r.DataTransferLength = static_cast<ULONG>(moved.size());
    }
    // A long answer: the driver reports more bytes moved than the buffer holds.
    if (fault && fault->kind == FaultAction::Kind::LongAnswer) {
        // The long answer is added after the data-in adjustment, so the claimed length exceeds
        // what was written.
        r.DataTransferLength += fault->bytes;
        record.claimed = r.DataTransferLength;
    }
    r.CurrentTaskFile[0] = result.error;
    r.CurrentTaskFile[1] = static_cast<uint8_t>(result.count);
    r.CurrentTaskFile[2] = static_cast<uint8_t>(result.lba);
    r.CurrentTaskFile[3] = static_cast<uint8_t>(result.lba >> 8);
    r.CurrentTaskFile[4] = static_cast<uint8_t>(result.lba >> 16);
    r.CurrentTaskFile[5] = result.device;
    r.CurrentTaskFile[6] = result.status;
    // The eighth current byte is zeroed, and the previous task file's first byte is left as the
    // caller sent it.
    r.CurrentTaskFile[7] = 0;
    if (extend) {
        r.PreviousTaskFile[1] = static_cast<uint8_t>(result.count >> 8);
        r.PreviousTaskFile[2] = static_cast<uint8_t>(result.lba >> 24);
        r.PreviousTaskFile[3] = static_cast<uint8_t>(result.lba >> 32);
        r.PreviousTaskFile[4] = static_cast<uint8_t>(result.lba >> 40);
    }
    ControlReply reply;
    reply.output.resize(kRecordSize);
    std::memcpy(reply.output.data(), &r, kRecordSize);
    return reply;
}

} // namespace sim
