// A report-LUNs reply of a RAID controller, read by the storage library's
// discovery of the devices behind the controller. The first byte's lowest
// bit picks the report: 0 REPORT PHYSICAL LUNS, 1 REPORT LOGICAL LUNS; the
// rest is its reply, which the controller answers as it is, cut to the
// allocation length. The other report is the controller's own.
//
// A list length past the entries the reply carries reads zero-filled
// entries, all alike; it is held to one entry past them, which reaches what
// the others would, so that a four-byte reply cannot have the library ask
// about tens of thousands of identical devices. A list length the library
// refuses is kept.
#include <algorithm>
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

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySize = 24;
constexpr uint32_t kLargestBelieved = kEntrySize * 65536;

// The reply with its list length held to one entry past those it carries.
std::vector<uint8_t> HeldReply(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> reply(data, data + size);
    // The bytes a short reply leaves out read as the zeroed buffer's.
    uint8_t length[4] = {};
    std::copy_n(reply.begin(), std::min<size_t>(reply.size(), sizeof length), length);
    const uint32_t claimed = static_cast<uint32_t>(length[0]) << 24 | static_cast<uint32_t>(length[1]) << 16 |
                             static_cast<uint32_t>(length[2]) << 8 | length[3];
    const size_t carried = reply.size() > kHeaderSize ? (reply.size() - kHeaderSize) / kEntrySize : 0;
    const auto held = static_cast<uint32_t>((carried + 1) * kEntrySize);
    if (claimed <= kLargestBelieved && claimed > held) {
        reply.resize(std::max<size_t>(reply.size(), sizeof length));
        reply[0] = static_cast<uint8_t>(held >> 24);
        reply[1] = static_cast<uint8_t>(held >> 16);
        reply[2] = static_cast<uint8_t>(held >> 8);
        reply[3] = static_cast<uint8_t>(held);
    }
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::vector<uint8_t> reply = HeldReply(data + 1, size - 1);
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
