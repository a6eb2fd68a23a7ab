// The IDENTIFY DEVICE data of an ATA disk on an AHCI port, read by the
// storage library's discovery of the drives behind a host bus adapter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "velk/operations/OperationConstants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kAtaDiskAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A drive moves one sector at most.
    const std::vector<uint8_t> reply(data, data + std::min<size_t>(size, 512));
    replyfuzz::Require(plat::test::setIdentifyDeviceReply(replyfuzz::kDiskObject, reply));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
