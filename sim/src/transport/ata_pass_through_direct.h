// IOCTL_ATA_PASS_THROUGH_DIRECT: an ATA_PASS_THROUGH_DIRECT record whose
// data the stand-in moves; the device's registers come back in its task
// files (current: error, count, LBA low, mid, high, device, status;
// previous: the high-order bytes of a 48-bit command).
#pragma once

#include "transport.h"

namespace sim {

class AtaPassThroughDirect : public Transport {
public:
    static bool isCommandName(const std::string& name);
    const char* name() const override { return "ATA_PASS_THROUGH_DIRECT"; }
    uint32_t controlCode() const override;
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
};

} // namespace sim
