// A management read of a RAID controller (IDENTIFY CONTROLLER, IDENTIFY
// PHYSICAL DRIVE, the sense reads of its logical drives, ...), read by the
// storage library's discovery of the controller and everything behind it.
// The first byte is the read's opcode, which the controller answers with
// the rest whatever device the read names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"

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
    replyfuzz::Require(plat::test::setManagementReads(replyfuzz::kControllerObject, {{data[0], reply}}));
    replyfuzz::Reenumerate();
    return 0;
}
