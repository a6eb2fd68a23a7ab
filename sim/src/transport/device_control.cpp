/*
 * Opens a storage object by name and sends it a control request. openDeviceObject fails with
 * file-not-found for an unknown name and otherwise lets an open fault refuse it. deviceControl
 * fills a request record, picks the transport by control code, lets it answer, and logs the record
 * whatever the outcome.
 */
#include "sim/device_control.h"

#include "platform/abandon.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/types.h"
#include "sim/faults.h"
#include "transport.h"

namespace sim {

// `error` is written only on failure, and is dereferenced then without a check.
std::optional<DeviceObject> openDeviceObject(const std::string& name, uint32_t* error) {
    std::optional<DeviceObject> object = storage()->findObject(name);
    if (!object) {
        *error = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    if (auto fault = faults().onOpen(name)) {
        *error = fault->error;
        return std::nullopt;
    }
    return object;
}

ControlReply deviceControl(const ControlRequest& request) {
    RequestRecord record;
    record.timeMs = GetTickCount64();
    record.thread = GetCurrentThreadId();
    record.object = request.object.name;
    record.controlCode = request.controlCode;
    record.inputLength = static_cast<uint32_t>(request.input.size());
    record.outputLength = request.outputCapacity;
    ControlReply reply;
    const Transport* transport = transportFor(request.controlCode);
    // An unknown control code gets ERROR_INVALID_FUNCTION and is logged with no transport name.
    if (transport == nullptr) {
        reply.error = ERROR_INVALID_FUNCTION;
    } else {
        record.transport = transport->name();
        try {
            reply = transport->handle(request, record);
        } catch (const plat::ThreadAbandoned&) {
            // Killed while the device held the request (a hang or a delay).
            reply = ControlReply{ERROR_OPERATION_ABORTED, {}};
        }
    }
    record.systemError = reply.error;
    // A failed call keeps no SCSI status, so the log never shows one for a request that did not
    // complete.
    if (reply.error != 0) {
        record.scsiStatus.reset();
    }
    requestLog().record(std::move(record));
    return reply;
}

} // namespace sim
