// A RECEIVE DIAGNOSTIC RESULTS page of the enclosure processor in a RAID
// controller's external enclosure, read by the storage library's discovery
// of the processor's component versions (the configuration page, then the
// element descriptor page read against it). The first byte picks the page
// the rest answers: even the configuration page (1), odd the element
// descriptor page (7); the other page is the processor's own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/scsi_logical_unit.h"
#include "velk/core/OperationRegistry.h"
#include "velk/operations/OperationConstants.h"

namespace {

// The enclosure processor's device number.
constexpr uint16_t kProcessorNumber = 8;
constexpr uint8_t kConfigurationPage = 0x01;
constexpr uint8_t kElementDescriptorPage = 0x07;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processors of an enclosure are discovered only when the library's
    // user enables it, as the component does.
    replyfuzz::LoadMachine(replyfuzz::kEnclosureControllerAdapter, [] {
        Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_DISCOVER_SEPS);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    sim::scsi::RawReplies replies;
    const uint8_t page = (data[0] & 0x01) == 0 ? kConfigurationPage : kElementDescriptorPage;
    replies.diagnosticPages[page] = std::vector<uint8_t>(data + 1, data + size);
    replyfuzz::Require(plat::test::setPhysicalRawReplies(replyfuzz::kControllerObject, kProcessorNumber, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_SEPS}, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE});
    return 0;
}
