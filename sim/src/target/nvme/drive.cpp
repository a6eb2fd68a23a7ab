#include "sim/nvme_drive.h"

#include <algorithm>

namespace sim {
namespace {

// The drive's one firmware slot, and the most an image it takes may hold.
constexpr uint32_t kFirmwareSlot = 1;
constexpr size_t kLargestImage = 64u << 20;
constexpr uint32_t kIdentifyController = 1;
constexpr uint8_t kHealthLog = 0x02;
constexpr size_t kHealthLogSize = 512;

void putLittle(std::vector<uint8_t>& out, size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// An ASCII field padded with spaces.
void putText(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    }
}

} // namespace

NvmeDrive::NvmeDrive(std::string name, NvmeIdentity identity, NvmeHealth health, std::vector<FirmwareImage> images)
    : Target(std::move(name)), identity_(std::move(identity)), health_(health), images_(std::move(images)),
      slotFirmware_(identity_.firmware) {}

NvmeDrive::Completion NvmeDrive::admin(const std::array<uint32_t, 16>& command, const std::vector<uint8_t>& dataOut) {
    std::lock_guard<std::mutex> guard(mutex_);
    switch (command[0] & 0xFF) {
    case kIdentify:
        return identify(command);
    case kGetLogPage:
        return getLogPage(command);
    case kFirmwareImageDownload:
        return downloadFirmware(command, dataOut);
    case kFirmwareCommit:
        return commitFirmware(command);
    default:
        return {0, kInvalidOpcode, {}};
    }
}

NvmeIdentity NvmeDrive::identity() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return identity_;
}

// Dword 10: the number of dwords (zero-based), dword 11: the offset in
// dwords. The pieces of one image come in order, each starting where the
// last one ended; a piece at offset 0 starts the image again.
NvmeDrive::Completion NvmeDrive::downloadFirmware(const std::array<uint32_t, 16>& command,
                                                  const std::vector<uint8_t>& data) {
    const uint64_t length = (uint64_t{command[10]} + 1) * 4;
    const uint64_t offset = uint64_t{command[11]} * 4;
    if (data.size() != length || offset + length > kLargestImage) {
        return {0, kInvalidField, {}};
    }
    if (offset == 0) {
        download_.clear();
    } else if (offset != download_.size()) {
        return {0, kOverlappingRange, {}};
    }
    download_.insert(download_.end(), data.begin(), data.end());
    return {0, kSuccess, {}};
}

// Dword 10: the firmware slot in bits 2-0 (0: the drive picks), the commit
// action in bits 5-3. Action 0 puts the downloaded image, when it is one the
// drive accepts, into the slot; action 3 does so too when there is a
// download, then runs the slot's image at once.
NvmeDrive::Completion NvmeDrive::commitFirmware(const std::array<uint32_t, 16>& command) {
    const uint32_t slot = command[10] & 0x07;
    const uint32_t action = command[10] >> 3 & 0x07;
    if (slot != 0 && slot != kFirmwareSlot) {
        return {0, kInvalidFirmwareSlot, {}};
    }
    if (action != kReplace && action != kReplaceAndActivate) {
        return {0, kInvalidField, {}};
    }
    if (!download_.empty()) {
        const FirmwareImage candidate = FirmwareImage::of(download_, "");
        download_.clear();
        const auto accepted = std::find_if(images_.begin(), images_.end(), [&](const FirmwareImage& image) {
            return image.size == candidate.size && image.crc32 == candidate.crc32;
        });
        if (accepted == images_.end()) {
            return {0, kInvalidFirmwareImage, {}};
        }
        slotFirmware_ = accepted->revision;
    } else if (action == kReplace) {
        return {0, kInvalidFirmwareImage, {}};
    }
    if (action == kReplaceAndActivate) {
        identity_.firmware = slotFirmware_;
    }
    return {0, kSuccess, {}};
}

void NvmeDrive::setRawIdentify(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    identity_.rawIdentify = std::move(bytes);
}

NvmeDrive::Completion NvmeDrive::identify(const std::array<uint32_t, 16>& command) const {
    if ((command[10] & 0xFF) != kIdentifyController) {
        return {0, kInvalidField, {}};
    }
    if (identity_.rawIdentify) {
        return {0, kSuccess, *identity_.rawIdentify};
    }
    std::vector<uint8_t> data(4096, 0);
    putLittle(data, 0, identity_.vendor, 2);
    putLittle(data, 2, identity_.subsystemVendor, 2);
    putText(data, 4, identity_.serial, 20);
    putText(data, 24, identity_.model, 40);
    putText(data, 64, identity_.firmware, 8);
    data[72] = 2;                             // recommended arbitration burst
    putLittle(data, 73, identity_.ieeeOui, 3);
    data[77] = 5;                             // maximum data transfer: 2^5 pages
    putLittle(data, 80, 0x00010400, 4);       // version 1.4
    putLittle(data, 256, 0x0004, 2);          // firmware download and commit
    data[260] = 0x12;                         // one firmware slot, activation without reset
    data[261] = 0x02;                         // command effects log
    data[512] = 0x66;                         // submission queue entry size 64
    data[513] = 0x44;                         // completion queue entry size 16
    putLittle(data, 516, 1, 4);               // one namespace
    return {0, kSuccess, std::move(data)};
}

NvmeDrive::Completion NvmeDrive::getLogPage(const std::array<uint32_t, 16>& command) const {
    if ((command[10] & 0xFF) != kHealthLog) {
        return {0, kInvalidLogPage, {}};
    }
    // Dwords wanted (zero-based, lower and upper parts) and the byte offset.
    const uint64_t dwords = ((uint64_t{command[11] & 0xFFFF} << 16) | (command[10] >> 16 & 0xFFFF)) + 1;
    const uint64_t offset = uint64_t{command[13]} << 32 | command[12];
    if (offset >= kHealthLogSize || offset % 4 != 0) {
        return {0, kInvalidField, {}};
    }
    std::vector<uint8_t> page(kHealthLogSize, 0);
    page[0] = health_.criticalWarning;
    putLittle(page, 1, health_.temperatureKelvin, 2);
    page[3] = health_.availableSpare;
    page[4] = health_.spareThreshold;
    page[5] = health_.percentageUsed;
    putLittle(page, 112, health_.powerCycles, 8);
    putLittle(page, 128, health_.powerOnHours, 8);
    putLittle(page, 144, health_.unsafeShutdowns, 8);
    putLittle(page, 160, health_.mediaErrors, 8);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(dwords * 4, kHealthLogSize - offset));
    return {0, kSuccess, {page.begin() + static_cast<std::ptrdiff_t>(offset),
                          page.begin() + static_cast<std::ptrdiff_t>(offset + length)}};
}

} // namespace sim
