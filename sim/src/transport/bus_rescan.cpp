/*
 * Answers a bus rescan with no output. Only an injected fault, through adapterFault, can fail it;
 * the request is logged against the adapter.
 */
#include "bus_rescan.h"

#include "adapter_request.h"
#include "platform/bus_rescan.h"

namespace sim {

uint32_t BusRescan::controlCode() const { return IOCTL_SCSI_RESCAN_BUS; }

ControlReply BusRescan::handle(const ControlRequest& request, RequestRecord& record) const {
    uint32_t error = 0;
    adapterFault(request, RequestKind::NoDataQuery, name(), kCommand, record, &error);
    return ControlReply{error, {}};
}

} // namespace sim
