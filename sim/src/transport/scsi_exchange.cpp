#include "scsi_exchange.h"

#include <algorithm>

#include "../scsi/absent_unit.h"
#include "../scsi/operation_names.h"
#include "platform/clock.h"
#include "platform/types.h"
#include "sim/ciss_controller.h"
#include "sim/faults.h"

namespace sim {
namespace {

using Kind = FaultAction::Kind;

// The fault's part before the target: true when it answers in the target's place.
bool answerInstead(const FaultAction& fault, ScsiDelivery& delivery) {
    switch (fault.kind) {
    case Kind::Busy:
        delivery.result.status = scsi::kBusy;
        return true;
    case Kind::TaskSetFull:
        delivery.result.status = scsi::kTaskSetFull;
        return true;
    case Kind::CheckCondition:
        delivery.result = scsi::checkCondition(fault.sense, fault.senseFormat);
        return true;
    case Kind::ReturnCode:
    case Kind::CommandStatus:
        return true;
    default:
        return faultEndsRequest(fault, &delivery.systemError);
    }
}

// A short answer cuts the data out when the command carries any, else the
// data in (where the transport caps it, dataInUpTo); a long answer overstates.
void alterAnswer(const FaultAction& fault, scsi::Command& command, ScsiDelivery& delivery, RequestRecord& record) {
    if (fault.kind == Kind::ShortAnswer && !command.dataOut.empty()) {
        delivery.dataOutCut = cutDataOut(fault, command.dataOut, record);
    } else if (fault.kind == Kind::ShortAnswer) {
        delivery.dataInCut = fault.bytes;
    } else if (fault.kind == Kind::LongAnswer) {
        delivery.overstatement = fault.bytes;
    }
}

// A management command to a controller (or to a unit that stands for one)
// that names one of its physical devices: the log records the device's
// number, and a fault naming the device matches it.
void nameDevice(const DeviceObject& object, const Target* target, const std::vector<uint8_t>& cdb,
                FaultSubject& subject, RequestRecord& record) {
    const auto* controller = dynamic_cast<const CissController*>(target);
    if (const auto* responder = dynamic_cast<const ManagementResponder*>(target)) {
        controller = responder->managedController();
    }
    if (controller == nullptr) {
        return;
    }
    record.drive = CissController::namedDeviceNumber(cdb);
    if (const std::optional<CissController::NamedDevice> device = controller->namedDevice(cdb)) {
        subject.driveName = device->name;
        subject.driveAddress = object.adapter->name() + "/" + CissController::addressText(device->address);
    }
}

} // namespace

std::vector<uint8_t> ScsiDelivery::dataInUpTo(size_t capacity) const {
    return cappedThenCut(result.dataIn, capacity, dataInCut);
}

uint32_t cutDataOut(const std::optional<FaultAction>& fault, std::vector<uint8_t>& data, RequestRecord& record) {
    if (!fault || fault->kind != Kind::ShortAnswer || data.empty()) {
        return 0;
    }
    const size_t cut = std::min<size_t>(data.size(), fault->bytes);
    data.resize(data.size() - cut);
    record.dataOut = Payload::of(data);
    record.residual = static_cast<uint32_t>(cut);
    if (fault->unnoticed) {
        data.resize(data.size() + cut);  // the device's buffer past what came holds zeros
    }
    return record.residual;
}

std::vector<uint8_t> cappedThenCut(const std::vector<uint8_t>& data, size_t capacity, size_t cut) {
    const size_t capped = std::min(data.size(), capacity);
    return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(capped - std::min(capped, cut))};
}

bool faultEndsRequest(const FaultAction& fault, uint32_t* error) {
    switch (fault.kind) {
    case Kind::SystemError:
        *error = fault.error;
        return true;
    case Kind::Delay:
        Sleep(fault.milliseconds);
        return false;
    case Kind::Hang:
        // Ends only by the thread's kill, which throws out of the sleep.
        for (;;) {
            Sleep(INFINITE);
        }
    default:
        return false;
    }
}

ScsiDelivery deliverScsi(const DeviceObject& object, RequestKind kind, const char* transport, ScsiAddress address,
                         scsi::Command command, RequestRecord& record) {
    return deliverScsiTo(object, kind, transport, object.adapter->addressText(address), object.adapter->find(address),
                         std::move(command), record);
}

ScsiDelivery deliverScsiTo(const DeviceObject& object, RequestKind kind, const char* transport, std::string targetText,
                           Adapter::Lookup found, scsi::Command command, RequestRecord& record) {
    record.target = std::move(targetText);
    record.command = scsi::operationName(command.cdb);
    record.cdb = command.cdb;
    record.dataOut = Payload::of(command.dataOut);

    ScsiDelivery delivery;
    if (found.luns.empty()) {
        delivery.systemError = ERROR_SEM_TIMEOUT;  // no target answers the selection
        return delivery;
    }
    auto* target = dynamic_cast<ScsiTarget*>(found.target.get());
    if (found.target && target == nullptr) {
        delivery.systemError = ERROR_INVALID_FUNCTION;
        return delivery;
    }
    FaultSubject subject{kind, object.name, transport, found.target ? found.target->name() : std::string(), record.target,
                         record.command, std::nullopt};
    if (!command.cdb.empty()) {
        subject.opcode = command.cdb[0];
    }
    subject.movesData = !command.dataOut.empty() || command.dataInLength.value_or(0) != 0;
    // ATA PASS-THROUGH(16) carries its ATA command in byte 14.
    if (command.cdb.size() >= 16 && command.cdb[0] == 0x85) {
        subject.ataCommand = command.cdb[14];
    }
    nameDevice(object, found.target.get(), command.cdb, subject, record);
    const std::optional<FaultAction> fault = faults().onRequest(subject);
    if (fault) {
        record.fault = describe(*fault);
        delivery.fault = fault;
        if (answerInstead(*fault, delivery)) {
            return delivery;
        }
    }
    if (fault) {
        alterAnswer(*fault, command, delivery, record);
    }
    command.luns = std::move(found.luns);
    delivery.result = target != nullptr ? target->execute(command) : scsi::answerAbsentUnit(command);
    return delivery;
}

} // namespace sim
