// A report-LUNs reply of a RAID controller, read by the storage library's
// discovery of the devices behind the controller. The first byte's lowest
// bit picks the report: 0 REPORT PHYSICAL LUNS, 1 REPORT LOGICAL LUNS; the
// rest is its reply, which the controller answers as it is (its list length
// too), cut to the allocation length. The other report is the controller's
// own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/ciss_controller.h"
#include "velk/operations/OperationConstants.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kRaidControllerAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> reply(data + 1, data + size);
    sim::CissRawReports reports;
    replyfuzz::Rediscovery rediscovery;
    if ((data[0] & 0x01) == 0) {
        reports.physical = reply;
        rediscovery.operations = {OPERATION_DISCOVER_PHYSICAL_DRIVES, OPERATION_DISCOVER_TAPE_DRIVES,
                                  OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS};
    } else {
        reports.logical = reply;
        // The arrays' logical drives are the report's too.
        rediscovery.operations = {OPERATION_DISCOVER_ARRAYS, OPERATION_DISCOVER_LOGICAL_DRIVES,
                                  OPERATION_DISCOVER_REMOTE_VOLUMES};
    }
    rediscovery.afresh = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
    replyfuzz::Require(plat::test::setLunReports(replyfuzz::kControllerObject, reports));
    replyfuzz::Rediscover(rediscovery);
    return 0;
}
