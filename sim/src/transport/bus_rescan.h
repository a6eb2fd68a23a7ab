// IOCTL_SCSI_RESCAN_BUS: the adapter's driver looks for devices that came or
// went. The simulated buses never change on their own, so a rescan finds
// what the topology holds.
#pragma once

#include "transport.h"

namespace sim {

class BusRescan : public Transport {
public:
    static constexpr const char* kCommand = "RESCAN BUS";
    const char* name() const override { return "SCSI_RESCAN_BUS"; }
    uint32_t controlCode() const override;
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
};

} // namespace sim
