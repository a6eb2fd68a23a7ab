// An SMP response frame of the expander behind a SAS host bus adapter, read
// by the storage library's walk of the adapter's domain (REPORT GENERAL for
// the expander's phys, DISCOVER for what each phy attaches). The first byte
// picks the frame: 3 the REPORT GENERAL response, 0 to 2 the DISCOVER
// response of that phy (its lowest two bits); the rest is the frame.
//
// The walk sends DISCOVER for every phy REPORT GENERAL counts, and the
// expander answers each phy past its own three with the same PHY DOES NOT
// EXIST frame; a count past them is held to one past them, which reaches what
// the others would, so that a count of 255 does not cost 255 requests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/sas.h"
#include "velk/operations/OperationConstants.h"

namespace {

// The SAS address of the adapter's expander, and its phys.
constexpr uint64_t kExpanderAddress = 0x500605B0000000FF;
constexpr uint8_t kExpanderPhys = 3;
constexpr uint8_t kReportGeneralChoice = 3;
// The NUMBER OF PHYS byte of the REPORT GENERAL response.
constexpr size_t kNumberOfPhys = 9;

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
    std::vector<uint8_t> frame(data + 1, data + size);
    const uint8_t choice = data[0] & 0x03;
    sim::SmpRawReplies replies;
    if (choice == kReportGeneralChoice) {
        if (frame.size() > kNumberOfPhys && frame[kNumberOfPhys] > kExpanderPhys + 1) {
            frame[kNumberOfPhys] = kExpanderPhys + 1;
        }
        replies.reportGeneral = frame;
    } else {
        replies.discover[choice] = frame;
    }
    replyfuzz::Require(plat::test::setSmpReplies(replyfuzz::kCsmiObject, kExpanderAddress, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_STORAGE_ENCLOSURES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
