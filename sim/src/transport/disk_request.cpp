/*
 * Answers a disk request for a device object by finding its disk, applying any injected fault, and
 * calling the given answer. answerDisk records the command and the target's address, then uses
 * findDisk, which searches the current machine's adapters for the one named like the object's
 * adapter and takes its disk at the object's address. findDisk also attaches the first volume with
 * extents whose key matches the object's name.
 */
#include "disk_request.h"

#include "../objects/object_name.h"
#include "adapter_request.h"
#include "platform/types.h"
#include "scsi_exchange.h"
#include "sim/faults.h"

namespace sim {
namespace {

std::optional<DiskView> findDisk(const DeviceObject& object) {
    DiskView view;
    view.machine = currentMachine();
    for (const AdapterDescription& adapter : view.machine->storage.adapters) {
        if (adapter.name != object.adapter->name()) {
            continue;
        }
        for (const AdapterDisk& disk : adapterDisks(adapter)) {
            if (disk.target->address == *object.address) {
                view.target = disk.target;
            }
        }
    }
    // No adapter of that name has a disk at the object's address.
    if (view.target == nullptr) {
        return std::nullopt;
    }
    view.number = diskNumber(*view.target);
    for (Volume& volume : volumes(*view.machine)) {
        // A volume without extents is passed over, so the view then has no volume.
        if (!volume.extents.empty() && objectKey(volume.name) == objectKey(object.name)) {
            view.volume = std::move(volume);
            break;
        }
    }
    return view;
}

} // namespace

ControlReply answerDisk(const ControlRequest& request, RequestKind kind, const char* transport, std::string command,
                        RequestRecord& record, DiskAnswer answer) {
    record.command = std::move(command);
    // Without an address there is no disk to find, so the record names the adapter instead.
    if (!request.object.address) {
        record.target = request.object.adapter->name();
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    record.target = request.object.adapter->addressText(*request.object.address);
    const std::optional<DiskView> disk = findDisk(request.object);
    if (!disk) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    const std::optional<FaultAction> fault = faults().onRequest(
        FaultSubject{kind, request.object.name, transport, disk->target->name, record.target, record.command, std::nullopt});
    uint32_t error = 0;
    if (fault) {
        record.fault = describe(*fault);
        if (fault->kind == FaultAction::Kind::Busy) {
            return ControlReply{ERROR_BUSY, {}};
        }
        // A delay fault sleeps here and lets the answer go on, while a system error fault ends the
        // request with its code.
        if (faultEndsRequest(*fault, &error)) {
            return ControlReply{error, {}};
        }
    }
    ControlReply reply = answer(*disk, request);
    shortenReply(fault, reply.output);
    // Data in is taken after shortening, so the log shows what the caller got.
    record.dataIn = Payload::of(reply.output);
    return reply;
}

} // namespace sim
