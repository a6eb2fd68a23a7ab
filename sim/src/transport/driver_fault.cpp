#include "driver_fault.h"

#include "scsi_exchange.h"

namespace sim {

DriverFault driverFault(const FaultSubject& subject, RequestRecord& record) {
    DriverFault f;
    f.action = faults().onRequest(subject);
    if (!f.action) {
        return f;
    }
    record.fault = describe(*f.action);
    if (!faultEndsRequest(*f.action, &f.systemError) && f.action->kind == FaultAction::Kind::ReturnCode) {
        f.returnCode = f.action->error;
    }
    return f;
}

} // namespace sim
