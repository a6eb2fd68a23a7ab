#include "os_common/hal/command/scsiCommandBase.h"

namespace hal {

ScsiCommandBase::ScsiCommandBase(const CDBInterface* descriptor, uint32_t direction, void* buffer, uint32_t length)
    : SCSIRequestSupport(descriptor, direction, buffer, length)
{
    SetTimeout(kTimeoutSeconds);
    if (direction == DataIn) {
        SetReplyLengthField(descriptor->getReplyLengthField(), static_cast<uint32_t>(descriptor->getSegmentSize()));
    }
}

ScsiCommandBase::~ScsiCommandBase() = default;

bool ScsiCommandBase::Execute(SCSIDevice& device)
{
    fillRequest(*GetRequest(), nullptr, 0);
    if (ScsiCommand::Execute(device)) {
        return true;
    }
    if (rejectedAsIllegal()) {
        return false;
    }
    // The second send asks what the command block asks, whatever the first
    // left in the request.
    fillRequest(*GetRequest(), nullptr, 0);
    return ScsiCommand::Execute(device);
}

// CHECK CONDITION, ILLEGAL REQUEST with invalid command operation code (0x20)
// or invalid field in CDB (0x24), qualifier 0: sending again cannot help.
bool ScsiCommandBase::rejectedAsIllegal() const
{
    const auto* request = GetRequest();
    if (request->bScsiStatus != 0x02 || request->pSense == nullptr || request->u32SenseLength <= 13) {
        return false;
    }
    const uint8_t* sense = request->pSense;
    return (sense[2] & 0x0F) == 0x05 && (sense[12] == 0x20 || sense[12] == 0x24) && sense[13] == 0x00;
}

} // namespace hal
