#include "velk/commands/SCSIReadCapacity.h"

#include <cstring>

#include "velk/commands/ScsiCommandBlock.h"
#include "velk/system/RequestBuffer.h"

namespace {

// Rewrites the big-endian field at `field` as a host-order T.
template <typename T>
void ToHostOrder(uint8_t* field)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>((value << 8) | field[i]);
    }
    std::memcpy(field, &value, sizeof value);
}

}  // namespace

bool SCSIReadCapacity10::Execute(SCSIDevice& device)
{
    uint8_t cdb[10] = {0x25};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 4);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, result_, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    ToHostOrder<uint32_t>(result_);
    ToHostOrder<uint32_t>(result_ + 4);
    return true;
}

bool SCSIReadCapacity16::Execute(SCSIDevice& device)
{
    uint8_t cdb[16] = {0x9E, 0x10};
    Core::SysMod::PutBigEndian(cdb + 2, lba_, 8);
    cdb[13] = static_cast<uint8_t>(kLength);
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, result_, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    ToHostOrder<uint64_t>(result_);
    ToHostOrder<uint32_t>(result_ + 8);
    return true;
}
