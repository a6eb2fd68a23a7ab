#include "velk/commands/VPDPage83.h"

#include <algorithm>
#include <cstring>

#include "velk/commands/ScsiCommandBlock.h"

namespace {

constexpr uint8_t kPageCode = 0x83;
constexpr uint8_t kDesignatorHeader = 4;
constexpr uint8_t kTypeVendorSpecific = 0;
constexpr uint8_t kTypeNaa = 3;
// The smallest page that can hold a 16-byte NAA designator and a 4-byte
// vendor designator.
constexpr uint8_t kVolumePageLength = 28;

}  // namespace

bool DeviceIdentificationRead::Execute(SCSIDevice& device)
{
    std::memset(reply_, 0, sizeof reply_);
    const uint8_t cdb[6] = {0x12, 0x01, kPageCode, 0, static_cast<uint8_t>(kLength), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, reply_, kLength);
    return ScsiCommand::Execute(device);
}

Common::list<DeviceIdentificationRead::Designator> DeviceIdentificationRead::Designators(
    uint8_t minimumPageLength) const
{
    Common::list<Designator> designators;
    const uint8_t pageLength = reply_[3];
    if (reply_[1] != kPageCode || pageLength < minimumPageLength) {
        return designators;
    }
    const uint32_t end = std::min<uint32_t>(kDesignatorHeader + pageLength, kLength);
    for (uint32_t at = kDesignatorHeader; at + kDesignatorHeader <= end;) {
        const uint8_t* d = reply_ + at;
        if (at + kDesignatorHeader + d[3] > end) {
            break;
        }
        designators.push_back(Designator{static_cast<uint8_t>(d[0] & 0x0F), static_cast<uint8_t>(d[1] & 0x0F),
                                         static_cast<uint8_t>((d[1] >> 4) & 0x03), d[3],
                                         std::string(reinterpret_cast<const char*>(d + kDesignatorHeader), d[3])});
        at += kDesignatorHeader + d[3];
    }
    return designators;
}

bool VPDPage83::Execute(SCSIDevice& device)
{
    designators_.clear();
    if (!DeviceIdentificationRead::Execute(device)) {
        return false;
    }
    // The smallest page that holds one designator header.
    designators_ = Designators(8);
    return true;
}

bool VolumeIdentification::Execute(SCSIDevice& device)
{
    if (DeviceIdentificationRead::Execute(device)) {
        const Common::list<Designator> designators = Designators(kVolumePageLength);
        for (const Designator& d : designators) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(d.identifier.data());
            if (d.designatorType == kTypeNaa && d.designatorLength == sizeof result_->identifier &&
                (bytes[0] >> 4) == 0x6) {
                std::memcpy(result_->identifier, bytes, sizeof result_->identifier);
            } else if (d.designatorType == kTypeVendorSpecific && d.designatorLength == sizeof result_->vendor) {
                std::memcpy(result_->vendor, bytes, sizeof result_->vendor);
            }
        }
    }
    const uint8_t zero[sizeof result_->identifier] = {};
    return std::memcmp(result_->identifier, zero, sizeof zero) != 0;
}
