// An SMP response frame of the expander behind a SAS host bus adapter, read
// by the storage library's walk of the adapter's domain (REPORT GENERAL for
// the expander's phys, DISCOVER for what each phy attaches). The first byte
// picks the frame: 3 the REPORT GENERAL response, 0 to 2 the DISCOVER
// response of that phy (its lowest two bits); the rest is the frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/sas.h"
#include "velk/operations/OperationConstants.h"

namespace {

// The SAS address of the adapter's expander.
constexpr uint64_t kExpanderAddress = 0x500605B0000000FF;
constexpr uint8_t kReportGeneralChoice = 3;

} // namespace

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
    const std::vector<uint8_t> frame(data + 1, data + size);
    const uint8_t choice = data[0] & 0x03;
    sim::SmpRawReplies replies;
    if (choice == kReportGeneralChoice) {
        replies.reportGeneral = frame;
    } else {
        replies.discover[choice] = frame;
    }
    replyfuzz::Require(plat::test::setSmpReplies(replyfuzz::kCsmiObject, kExpanderAddress, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_STORAGE_ENCLOSURES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
