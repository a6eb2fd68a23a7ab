// A VPD page of a SCSI disk, read by the storage library's discovery of the
// drives behind a host bus adapter and their information (the supported pages, unit serial number,
// device identification and the device-id property made from it, and the
// other pages it reads). The first byte is the page code the disk answers
// with the rest; page 0x00 lists that code beside the disk's own pages.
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
    if (size == 0) {
        return 0;
    }
    sim::scsi::RawReplies replies;
    replies.vpdPages[data[0]] = std::vector<uint8_t>(data + 1, data + size);
    replyfuzz::Require(plat::test::setRawReplies(replyfuzz::kDiskObject, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES, OPERATION_DISCOVER_STORAGE_VOLUMES},
                           ATTR_VALUE_TYPE_HBA});
    return 0;
}
