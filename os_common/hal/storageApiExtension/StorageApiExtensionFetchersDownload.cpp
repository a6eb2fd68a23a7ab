// How a drive takes firmware: the download capabilities a SATA drive reports
// in its IDENTIFY DEVICE data log or its IDENTIFY DEVICE data, the WRITE
// BUFFER modes the framework may use, and the maker's download page (VPD page
// 0xD0 of a SAS drive, page 0 of log 0xD0 of a SATA drive). ATA logs are read
// only when the drive's log directories list them.
#include <algorithm>
#include <array>
#include <cstring>

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiExtension/StorageApiExtensionFetchers.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

namespace hal {

namespace {

constexpr uint32_t kLogPageSize = 512;

// Page 3 of the IDENTIFY DEVICE data log (supported capabilities): the
// download-microcode quadword at byte 16, its valid bit 63 in byte 23 and
// bits 32 to 34 in byte 20.
constexpr uint8_t kIdentifyDataLog = 0x30;
constexpr uint8_t kCapabilitiesPage = 3;
constexpr size_t kMicrocodeValidByte = 23;
constexpr size_t kMicrocodeModesByte = 20;

// IDENTIFY DEVICE: word 86 bit 0 (DOWNLOAD MICROCODE), word 120 bit 4 (its
// offsets subcommands).
constexpr uint32_t kIdentifyDeviceSize = 512;
constexpr size_t kMicrocodeSupportedByte = 172;
constexpr size_t kMicrocodeOffsetsByte = 240;

// The download capabilities the modes byte holds.
constexpr uint8_t kOffsetsDeferred = 0x03;
constexpr uint8_t kOffsetsImmediate = 0x08;
constexpr uint8_t kWholeImmediate = 0x10;

// The modes byte when the drive tells none.
constexpr uint8_t kSasDefaultModes = 8;
constexpr uint8_t kSataDefaultModes = 16;
constexpr uint8_t kOtherDefaultModes = 19;

// The maker's download page, as VPD page 0xD0 and as page 0 of log 0xD0.
constexpr uint8_t kDownloadPage = 0xD0;
constexpr uint32_t kDownloadPageSize = 60;
constexpr size_t kBufferSizeAt = 10;     // KiB, big-endian
constexpr size_t kNonDisruptiveByte = 41;  // bit 6
constexpr size_t kDownloadModesByte = 53;  // bit 7 TFWDL, bit 6 FFWDL, bits 4-0 fast modes
constexpr uint8_t kFastModes = 0x1F;

void logDropped(const char* directory, uint8_t log, uint8_t page)
{
    if (PrintInterface* logger = Ostrel::engineeringLogPrinter) {
        logger->printf("\nRequest for unsupported %s log %02X/%02X dropped\n", directory, log, page);
    }
}

} // namespace

template <class Bridge>
bool StorageApiExtension<Bridge>::readListedAtaLog(const std::string& id, uint8_t log, uint8_t page, uint8_t* buffer,
                                                   uint32_t& size)
{
    using namespace fetchers;
    const unsigned base = log / 64;
    const unsigned bit = log % 64;
    std::memset(buffer, 0, kLogPageSize);
    size = kLogPageSize;
    if ((readNumericAttribute(id, *gplLogMasks(*this)[base]) >> bit & 1) != 0) {
        if (this->ATA_ReadLogExt(id, log, page, buffer, size)) return true;
    } else {
        logDropped("GPL", log, page);
    }
    std::memset(buffer, 0, kLogPageSize);
    size = kLogPageSize;
    if ((readNumericAttribute(id, *smartLogMasks(*this)[base]) >> bit & 1) != 0) {
        return this->ATA_SMARTReadLog(id, log, page, buffer, size);
    }
    logDropped("SMART", log, page);
    return false;
}

template <class Bridge>
uint8_t StorageApiExtension<Bridge>::readAtaDownloadCapabilities(const std::string& id)
{
    using namespace fetchers;
    uint8_t modes = 0;
    std::array<uint8_t, kLogPageSize> page{};
    uint32_t size = kLogPageSize;
    if (readListedAtaLog(id, kIdentifyDataLog, kCapabilitiesPage, page.data(), size) &&
        bitSet(page.data(), kMicrocodeValidByte, 7)) {
        if (bitSet(page.data(), kMicrocodeModesByte, 2)) modes |= kOffsetsDeferred;
        if (bitSet(page.data(), kMicrocodeModesByte, 1)) modes |= kWholeImmediate;
        if (bitSet(page.data(), kMicrocodeModesByte, 0)) modes |= kOffsetsImmediate;
        return modes;
    }
    std::array<uint8_t, kIdentifyDeviceSize> identify{};
    size = kIdentifyDeviceSize;
    if (this->ATA_IdentifyDevice(id, identify.data(), size)) {
        if (bitSet(identify.data(), kMicrocodeSupportedByte, 0)) modes |= kWholeImmediate;
        if (bitSet(identify.data(), kMicrocodeOffsetsByte, 4)) modes |= kOffsetsImmediate;
    }
    return modes;
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchSupportedWriteBufferModes(const std::string& id,
                                                                 const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    const DriveFamily family = driveFamily(*this, id);
    uint8_t modes = 0;
    if (family == DriveFamily::Sas) {
        // The drive's answer is only logged: SAS drives take the default.
        this->SCSI_ReportSupportedWriteBufferModes(id);
    } else if (family == DriveFamily::Sata) {
        modes = readAtaDownloadCapabilities(id);
    }
    if (modes == 0) {
        modes = family == DriveFamily::Sas    ? kSasDefaultModes
                : family == DriveFamily::Sata ? kSataDefaultModes
                                              : kOtherDefaultModes;
    }
    this->attributeCache[id][this->PhysicalDriveAttrSuppWrBufModes] = std::to_string(modes);
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchDownloadCapabilityPage(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kDownloadPageSize> page{};
    bool read = false;
    switch (driveFamily(*this, id)) {
    case DriveFamily::Sas:
        read = this->readOrKeepRefusal(
            // The download timing is then asked of the mode page, which
            // keeps its own refusal.
            id, {&this->PhysicalDriveAttrDevBufSize, &this->PhysicalDriveAttrNDU, &this->PhysicalDriveAttrFastWrBufModes},
            [&] { return this->SCSI_InquiryVPD(id, kDownloadPage, page.data(), kDownloadPageSize); });
        break;
    case DriveFamily::Sata: {
        std::array<uint8_t, kLogPageSize> log{};
        uint32_t size = kLogPageSize;
        read = readListedAtaLog(id, kDownloadPage, 0, log.data(), size);
        if (read) std::copy_n(log.begin(), std::min(size, kDownloadPageSize), page.begin());
        break;
    }
    default:
        break;
    }
    if (!read || page[1] != kDownloadPage) return;
    // Bytes past the length the page gives are not the page's.
    const uint32_t end = bigEndian16(page.data(), 2) + 4;
    if (end < kDownloadPageSize) std::fill(page.begin() + end, page.end(), 0);
    const bool nonDisruptive = bitSet(page.data(), kNonDisruptiveByte, 6);
    if (nonDisruptive) page[kDownloadModesByte] |= kFastModes;
    std::map<std::string, std::string>& values = this->attributeCache[id];
    values[this->PhysicalDriveAttrDevBufSize] = std::to_string(bigEndian16(page.data(), kBufferSizeAt) * 1024);
    values[this->PhysicalDriveAttrNDU] = flagText(nonDisruptive);
    values[this->PhysicalDriveAttrFastWrBufModes] = std::to_string(page[kDownloadModesByte] & kFastModes);
    values[this->PhysicalDriveAttrTFWDL] = flagText(bitSet(page.data(), kDownloadModesByte, 7));
    values[this->PhysicalDriveAttrFFWDL] = flagText(bitSet(page.data(), kDownloadModesByte, 6));
}

template bool StorageApiExtension<StorageApiVelk>::readListedAtaLog(const std::string&, uint8_t, uint8_t, uint8_t*,
                                                                    uint32_t&);
template uint8_t StorageApiExtension<StorageApiVelk>::readAtaDownloadCapabilities(const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchSupportedWriteBufferModes(const std::string&,
                                                                                  const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchDownloadCapabilityPage(const std::string&,
                                                                               const std::string&);

} // namespace hal
