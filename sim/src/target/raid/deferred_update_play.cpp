// A script played against its drive: each instruction in order, a failed one
// repeated as its record says, its data taken from the script's data area.
// Every command the engine sends the drive, and every sleep, is recorded
// under the controller's name, and injected faults hit the drive's commands
// as they hit a transport's.
#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/deferred_update_engine.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "../../scsi/operation_names.h"
#include "../../transport/scsi_exchange.h"
#include "../../transport/transport.h"

namespace sim {
namespace {

using Instruction = DeferredUpdateInstruction;
using Kind = FaultAction::Kind;

constexpr const char* kTransport = kDeferredUpdateTransport;

// A fault's answer in the drive's place; false when the drive is still asked.
bool answerInstead(const FaultAction& fault, scsi::Result& result, uint32_t& systemError) {
    switch (fault.kind) {
    case Kind::Busy:
        result.status = scsi::kBusy;
        return true;
    case Kind::TaskSetFull:
        result.status = scsi::kTaskSetFull;
        return true;
    case Kind::CheckCondition:
        result = scsi::checkCondition(fault.sense, fault.senseFormat);
        return true;
    case Kind::ReturnCode:
    case Kind::CommandStatus:
        systemError = fault.error;
        return true;
    default:
        return faultEndsRequest(fault, &systemError);
    }
}

// Runs one try of an instruction; true when it succeeded.
bool step(const DeferredUpdateKey& key, DeferredUpdateDrive& drive, const DeferredUpdateScript& script,
          const Instruction& instruction) {
    RequestRecord record;
    record.timeMs = GetTickCount64();
    record.thread = GetCurrentThreadId();
    record.object = key.controller;
    record.transport = kTransport;
    if (instruction.tag == Instruction::kControllerTag && instruction.command == Instruction::kSleep) {
        record.command = kDeferredUpdateSleep;
        requestLog().record(std::move(record));
        Sleep(static_cast<DWORD>(instruction.parameters[0] | instruction.parameters[1] << 8));
        return true;
    }
    record.target = drive.name();
    scsi::Command command;
    if (instruction.tag == Instruction::kScsiTag) {
        command.cdb = instruction.cdb;
        const auto data = script.data().subspan(instruction.dataOffset, instruction.dataLength);
        command.dataOut.assign(data.begin(), data.end());
        record.command = scsi::operationName(command.cdb);
        record.cdb = command.cdb;
        record.transferLength = instruction.dataLength;
        record.dataOut = Payload::of(command.dataOut);
    } else {
        record.command = kDeferredUpdateReset;
    }
    FaultSubject subject{command.cdb.empty() ? RequestKind::DeferredReset : RequestKind::DeferredCommand,
                         key.controller, kTransport, record.target, "", record.command, std::nullopt};
    if (!command.cdb.empty()) {
        subject.opcode = command.cdb[0];
    }
    subject.movesData = !command.dataOut.empty();
    scsi::Result result;
    const std::optional<FaultAction> fault = faults().onRequest(subject);
    if (fault) {
        record.fault = describe(*fault);
    }
    // A short answer: the drive takes that many bytes fewer, and keeps only those.
    const uint32_t cut = cutDataOut(fault, command.dataOut, record);
    if (!fault || !answerInstead(*fault, result, record.systemError)) {
        if (command.cdb.empty()) {
            drive.busDeviceReset();
        } else {
            result = drive.execute(command);
        }
    }
    if (record.systemError == 0 && !command.cdb.empty()) {
        record.scsiStatus = result.status;
        if (result.status == scsi::kCheckCondition) {
            record.senseKey = result.sense.key;
            record.asc = result.sense.asc;
            record.ascq = result.sense.ascq;
        }
    }
    // Data the drive did not take fails the step, whatever the drive answered.
    const bool succeeded = record.systemError == 0 && result.status == scsi::kGood && cut == 0;
    requestLog().record(std::move(record));
    return succeeded;
}

} // namespace

DeferredUpdatePlay DeferredUpdateEngine::play(const DeferredUpdateKey& key, const DeferredUpdateScript& script) {
    DeferredUpdatePlay outcome;
    outcome.key = key;
    const std::shared_ptr<DeferredUpdateDrive> drive = drives_ ? drives_(key) : nullptr;
    if (!drive) {
        outcome.driveMissing = true;
        return outcome;
    }
    for (size_t i = 0; i < script.instructions.size(); ++i) {
        const Instruction& instruction = script.instructions[i];
        bool succeeded = step(key, *drive, script, instruction);
        for (unsigned repeat = 0; !succeeded && repeat < instruction.repeatCount; ++repeat) {
            Sleep(instruction.repeatDelay);
            succeeded = step(key, *drive, script, instruction);
        }
        if (!succeeded && (instruction.flags & Instruction::kMayFail) == 0) {
            outcome.failedInstruction = i;
            return outcome;
        }
    }
    outcome.completed = true;
    return outcome;
}

} // namespace sim
