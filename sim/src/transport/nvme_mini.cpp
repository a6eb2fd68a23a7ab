#include "nvme_mini.h"

#include <algorithm>
#include <cstdio>

#include "command_names.h"
#include "miniport_buffer.h"
#include "platform/types.h"
#include "driver_fault.h"
#include "scsi_exchange.h"
#include "sim/adapter_drivers.h"
#include "sim/nvme_drive.h"

namespace sim {
namespace {

constexpr uint32_t kPassThrough = 0xE0002000;
constexpr size_t kCommand = 52;
constexpr size_t kCompletion = 116;
constexpr size_t kDirection = 132;
constexpr size_t kQueueId = 136;
constexpr size_t kDataBufferLength = 140;
constexpr size_t kReturnBufferLength = 148;
constexpr size_t kData = 152;

constexpr uint32_t kToDevice = 0x1;
constexpr uint32_t kToHost = 0x2;

// The driver's return codes.
enum : uint32_t {
    kIoctlSuccess = 0,
    kInvalidIoctlCode = 2,
    kInsufficientInBuffer = 4,
    kInsufficientOutBuffer = 5,
};

std::string commandName(uint8_t opcode) {
    switch (opcode) {
    case NvmeDrive::kGetLogPage:
        return "NVME GET LOG PAGE";
    case NvmeDrive::kIdentify:
        return "NVME IDENTIFY";
    case NvmeDrive::kFirmwareCommit:
        return "NVME FIRMWARE COMMIT";
    case NvmeDrive::kFirmwareImageDownload:
        return "NVME FIRMWARE IMAGE DOWNLOAD";
    default:
        char text[16];
        std::snprintf(text, sizeof text, "NVME 0x%02X", opcode);
        return text;
    }
}

} // namespace

bool isNvmeCommandName(const std::string& name) { return namedByAByte(name, commandName); }

ControlReply answerNvmeMini(const ControlRequest& request, RequestRecord& record) {
    ControlReply reply;
    const std::shared_ptr<NvmeDrive> drive = driverOf<NvmeDrive>(*request.object.adapter);
    MiniportBuffer b(request);
    if (!drive || b.size() < MiniportBuffer::kHeader) {
        reply.error = ERROR_INVALID_FUNCTION;
        return reply;
    }
    std::array<uint32_t, 16> command{};
    for (size_t i = 0; i < command.size(); ++i) {
        command[i] = static_cast<uint32_t>(b.get(kCommand + 4 * i, 4));
    }
    const uint8_t opcode = static_cast<uint8_t>(command[0]);
    record.target = request.object.adapter->name();
    record.command = commandName(opcode);
    record.cdb = b.slice(kCommand, 64);

    const uint32_t direction = static_cast<uint32_t>(b.get(kDirection, 4));
    const uint32_t returnLength = static_cast<uint32_t>(b.get(kReturnBufferLength, 4));
    const uint64_t dataOutLength = b.get(kDataBufferLength, 4);
    uint32_t code = kIoctlSuccess;
    if (b.controlCode() != kPassThrough) {
        code = kInvalidIoctlCode;
    } else if (b.size() < kData || MiniportBuffer::kHeader + b.payloadLength() < kData + dataOutLength) {
        code = kInsufficientInBuffer;
    } else if (direction & kToHost && returnLength < kData) {
        code = kInsufficientOutBuffer;
    }
    if (code != kIoctlSuccess) {
        b.setReturnCode(code);
        reply.output = std::move(b.bytes());
        return reply;
    }
    // Room for data to the host: what the return length and the buffer allow.
    const size_t room = direction & kToHost ? std::min<size_t>(returnLength, b.size()) - kData : 0;
    record.transferLength = static_cast<uint32_t>(direction & kToHost ? room : direction & kToDevice ? dataOutLength : 0);

    FaultSubject subject{RequestKind::Nvme, request.object.name, record.transport, drive->name(),
                         record.target,     record.command,      opcode};
    subject.movesData = (direction & (kToHost | kToDevice)) != 0;
    const DriverFault fault = driverFault(subject, record);
    if (fault.systemError != 0) {
        reply.error = fault.systemError;
        return reply;
    }
    if (fault.returnCode) {
        b.setReturnCode(*fault.returnCode);
        reply.output = std::move(b.bytes());
        return reply;
    }
    // A short answer: the drive takes that many bytes fewer of data to it,
    // or, when none goes to it, that many fewer of its answer reach the host.
    uint32_t cut = fault.action && fault.action->kind == FaultAction::Kind::ShortAnswer ? fault.action->bytes : 0;
    NvmeDrive::Completion done;
    if (fault.action && fault.action->kind == FaultAction::Kind::CommandStatus) {
        done.status = static_cast<uint16_t>(fault.action->error);
    } else if (b.get(kQueueId, 4) == 0) {
        // Data to the device lies where data to the host would go.
        std::vector<uint8_t> dataOut =
            direction & kToDevice ? b.slice(kData, static_cast<size_t>(dataOutLength)) : std::vector<uint8_t>{};
        record.dataOut = Payload::of(dataOut);
        if (!dataOut.empty()) {
            const auto sent = static_cast<uint32_t>(dataOut.size());
            const uint32_t taken = sent - cutDataOut(fault.action, dataOut, record);
            cut = 0;
            // The driver reports the bytes the drive took.
            b.put(kDataBufferLength, taken, 4);
        }
        done = drive->admin(command, dataOut);
    } else {
        done.status = NvmeDrive::kInvalidField;  // the drive takes admin commands only
    }
    if (direction & kToHost) {
        done.data = cappedThenCut(done.data, room, cut);
        b.write(kData, done.data);
        record.dataIn = Payload::of(done.data);
        record.residual = static_cast<uint32_t>(room - done.data.size());
        // The driver reports the buffer it returned: up to the data it moved.
        b.put(kReturnBufferLength, kData + done.data.size(), 4);
    }

    // Completion queue entry: dword 0, submission queue 0, the command
    // identifier, the phase tag and the Status Field above it.
    b.clear(kCompletion, 16);
    b.put(kCompletion, done.dword0, 4);
    b.put(kCompletion + 12, (command[0] >> 16) | 1u << 16 | uint32_t{done.status} << 17, 4);
    b.setReturnCode(kIoctlSuccess);
    reply.output = std::move(b.bytes());
    return reply;
}

} // namespace sim
