// IOCTL_SCSI_MINIPORT: a buffer that starts with SRB_IO_CONTROL, whose
// signature names the miniport driver that reads the payload after it. The
// header is checked here; each signature's driver answers in its own file.
#pragma once

#include "transport.h"

namespace sim {

class Miniport : public Transport {
public:
    const char* name() const override { return "IOCTL_SCSI_MINIPORT"; }
    uint32_t controlCode() const override;
    // The record's transport becomes the signature ("BRLCISS", "CSMISAS", …),
    // so that faults and the request log tell the drivers apart.
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
    // Whether a simulated miniport driver has this signature.
    static bool knowsSignature(const std::string& signature);
};

} // namespace sim
