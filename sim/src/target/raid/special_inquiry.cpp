// PASS-THROUGH SPECIAL INQUIRY (0x92): what the controller knows of one
// physical device, named like IDENTIFY PHYSICAL DRIVE by the selector's top
// byte and the index high byte. The device's standard INQUIRY data (36
// bytes, and the recovery-mode marker of a tape drive that has the mode in
// its vendor-specific bytes) from byte 14, the device type the controller
// gives it at 280, its serial number, blank-padded, at 284 and the maker's
// identity block at 554. And the disks of identify map A.
#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr size_t kSpecialInquirySize = 802;
constexpr size_t kInquiryData = 14;
constexpr size_t kDeviceType = 280;
constexpr size_t kSerial = 284;
constexpr size_t kSerialWidth = 64;
constexpr size_t kRecoveryMarker = 58;
constexpr size_t kMakerVendor = 554;
constexpr size_t kMakerProduct = 562;
constexpr size_t kMakerRevision = 578;
constexpr uint8_t kCdDvdDevice = 0x05;

} // namespace

std::vector<uint8_t> CissController::specialInquiry(uint16_t number) const {
    const std::shared_ptr<scsi::LogicalUnit> device = physicalDevice(number);
    if (!device) {
        return {};
    }
    CissSpecialInquiry special;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        special = physical_.at(number).options.specialInquiry;
    }
    using Mode = CissSpecialInquiry::RecoveryMode;
    const scsi::Identity id = device->identity();
    std::vector<uint8_t> out(kSpecialInquirySize, 0);
    out[kInquiryData] = special.recoveryMode == Mode::Enabled ? kCdDvdDevice : device->deviceType();
    out[kInquiryData + 2] = 0x06;  // SPC-4
    out[kInquiryData + 3] = 0x02;  // response data format
    out[kInquiryData + 4] = 31;    // additional length
    scsi::putAscii(out, kInquiryData + 8, id.vendor, 8);
    scsi::putAscii(out, kInquiryData + 16, id.product, 16);
    scsi::putAscii(out, kInquiryData + 32, id.revision, 4);
    if (special.recoveryMode != Mode::Unsupported) {
        out[kInquiryData + 4] = kRecoveryMarker + 3 - kInquiryData - 5;  // the data now ends with the marker
        scsi::putAscii(out, kRecoveryMarker, "DR-", 3);
    }
    out[kDeviceType] = special.deviceType.value_or(device->deviceType());
    scsi::putAscii(out, kSerial, id.serial, kSerialWidth);
    scsi::putAsciiIfGiven(out, kMakerVendor, special.makerVendor, 8);
    scsi::putAsciiIfGiven(out, kMakerProduct, special.makerProduct, 16);
    scsi::putAsciiIfGiven(out, kMakerRevision, special.makerRevision, 4);
    return out;
}

std::vector<uint16_t> CissController::raidDisks() const {
    std::vector<uint16_t> disks;
    for (const auto& [number, device] : physical_) {
        const bool disk = device.type == CissDeviceType::SasDrive || device.type == CissDeviceType::SataDrive;
        if (disk && !device.options.tape && !device.options.notForRaid) {
            disks.push_back(number);
        }
    }
    return disks;
}

} // namespace sim
