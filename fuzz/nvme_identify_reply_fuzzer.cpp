// The Identify Controller data of an NVMe drive behind its miniport driver,
// read by the storage library's discovery of the drive and its namespace.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "velk/operations/OperationConstants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kNvmeAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The data structure is 4096 bytes; a drive moves no more.
    const std::vector<uint8_t> reply(data, data + std::min<size_t>(size, 4096));
    replyfuzz::Require(plat::test::setNvmeIdentifyReply(replyfuzz::kNvmeObject, reply));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
