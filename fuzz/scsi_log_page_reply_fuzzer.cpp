// A log page of a solid-state SCSI disk (the supported pages, informational
// exceptions, the wear page, ...), read by the storage library's
// re-enumeration of the drives behind a host bus adapter and their health
// and wear. The first byte's low six bits are the page code the disk
// answers with the rest; page 0x00 lists that code beside the disk's own.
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
    replies.logPages[data[0] & 0x3F] = std::vector<uint8_t>(data + 1, data + size);
    replyfuzz::Require(plat::test::setRawReplies(replyfuzz::kDiskObject, replies));
    replyfuzz::Rediscover({{OPERATION_READ_EXTENDED_INFO}, ""});
    return 0;
}
