// The standard INQUIRY data of a SCSI disk, read by the storage library's
// discovery of the drives behind a host bus adapter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/scsi_logical_unit.h"
#include "velk/operations/OperationConstants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kScsiDiskAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sim::scsi::RawReplies replies;
    replies.inquiry = std::vector<uint8_t>(data, data + size);
    replyfuzz::Require(plat::test::setRawReplies(replyfuzz::kDiskObject, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
