// A probe reply of a SAS host bus adapter's CSMI driver (driver information,
// controller configuration, controller status, phy information), read by
// the storage library's discovery of the adapter and the devices behind it.
// The first byte picks the probe, which the driver answers with the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/csmi_port.h"
#include "velk/operations/OperationConstants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kCsmiHbaAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> reply(data + 1, data + size);
    sim::CsmiRawReplies replies;
    // The adapter probes are the root's, in its discoveries of controllers
    // and host bus adapters; the phys are read in the walk of the adapter's
    // domain.
    replyfuzz::Rediscovery rediscovery{{OPERATION_DISCOVER_ARRAY_CONTROLLERS, OPERATION_DISCOVER_HOST_BUS_ADAPTERS},
                                       ATTR_VALUE_TYPE_MOD_ROOT};
    switch (data[0] % 4) {
    case 0:
        replies.driverInfo = reply;
        break;
    case 1:
        replies.controllerConfig = reply;
        break;
    case 2:
        replies.controllerStatus = reply;
        break;
    default:
        replies.phyInfo = reply;
        rediscovery = {{OPERATION_DISCOVER_STORAGE_ENCLOSURES}, ATTR_VALUE_TYPE_HBA};
        break;
    }
    replyfuzz::Require(plat::test::setCsmiReplies(replyfuzz::kCsmiObject, replies));
    replyfuzz::Rediscover(rediscovery);
    return 0;
}
