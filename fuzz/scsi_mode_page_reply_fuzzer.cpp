// The MODE SENSE(10) parameter data of the rigid disk geometry page of a
// SCSI disk without the block device characteristics page, read by the
// storage library's discovery of the drive's kind (its medium rotation
// rate). The input is the whole reply: header, descriptors and page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reply_machine.h"
#include "sim/scsi_logical_unit.h"
#include "velk/operations/OperationConstants.h"

namespace {

constexpr uint8_t kRigidDiskGeometryPage = 0x04;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kRotatingDiskAdapter);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sim::scsi::RawReplies replies;
    replies.modePages[kRigidDiskGeometryPage] = std::vector<uint8_t>(data, data + size);
    replyfuzz::Require(plat::test::setRawReplies(replyfuzz::kDiskObject, replies));
    replyfuzz::Rediscover({{OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES}, ATTR_VALUE_TYPE_HBA});
    return 0;
}
