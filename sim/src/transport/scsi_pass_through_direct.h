// IOCTL_SCSI_PASS_THROUGH_DIRECT: a SCSI_PASS_THROUGH_DIRECT record whose
// data the stand-in moves between the caller's buffer and the target.
#pragma once

#include "transport.h"

namespace sim {

class ScsiPassThroughDirect : public Transport {
public:
    const char* name() const override { return "SCSI_PASS_THROUGH_DIRECT"; }
    uint32_t controlCode() const override;
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
};

} // namespace sim
