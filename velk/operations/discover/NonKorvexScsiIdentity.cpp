// The SCSI identity read of a drive outside the RAID controllers: INQUIRY
// and the vital product data pages for the world-wide identifier (the key),
// interface, protocol, media type, model, serial number and firmware
// revision; READ CAPACITY for the size.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "velk/commands/MarketingBlocks.h"
#include "velk/commands/ReplyFields.h"
#include "velk/commands/SCSIIdentify.h"
#include "velk/commands/SCSIModeSense.h"
#include "velk/commands/SCSIReadCapacity.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/commands/VPDPage83.h"
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/operations/discover/DriveIdentityText.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr uint32_t kTimeoutSeconds = 15;
constexpr uint32_t kInquiryLength = 96;
constexpr uint32_t kSupportedPagesLength = 96;
constexpr std::size_t kMostPageCodes = 92;
constexpr uint32_t kBlockCharacteristicsLength = 64;
constexpr uint32_t kModeSenseLength = 32;
constexpr uint8_t kRigidDiskGeometryPage = 0x04;
constexpr uint16_t kNonRotating = 1;
constexpr uint32_t kNoShortCapacity = 0xFFFFFFFF;
constexpr uint32_t kCountedBlockLength = 512;

// Designator code sets and types of the device identification page.
constexpr uint8_t kBinary = 1;
constexpr uint8_t kAscii = 2;
constexpr uint8_t kUtf8 = 3;
constexpr uint8_t kEui64 = 2;
constexpr uint8_t kNaa = 3;
constexpr uint8_t kScsiName = 8;

// Standard INQUIRY data: vendor and product identification, revision.
constexpr uint32_t kVendorAndProduct = 8;
constexpr uint32_t kVendorAndProductWidth = 24;
constexpr uint32_t kRevision = 32;
constexpr uint32_t kRevisionWidth = 4;

// A text field of the INQUIRY data, trimmed; empty when the drive did not
// move it whole.
std::string InquiryText(const ScsiCommand& read, const uint8_t* inquiry, uint32_t offset, uint32_t width)
{
    if (!read.Moved(offset, width)) {
        return "";
    }
    return Common::Trim(Common::FieldToString(reinterpret_cast<const char*>(inquiry + offset), width));
}

// Sends a command of the identity read: never from the read cache, 15 s.
bool SendFresh(ScsiCommand& command, SCSIDevice& device)
{
    command.SetCacheLookupDisabled(true);
    command.SetTimeout(kTimeoutSeconds);
    return command.Send(device);
}

// The pages the drive says it has, of those the read looks at.
struct SupportedPages {
    bool serialNumber = false;           // 0x80
    bool identification = false;         // 0x83
    bool ataInformation = false;         // 0x89, a SCSI-to-ATA translation layer's
    bool blockCharacteristics = false;   // 0xB1
};

SupportedPages ReadSupportedPages(SCSIDevice& drive)
{
    SupportedPages pages;
    uint8_t reply[kSupportedPagesLength] = {};
    SCSIReadVPDPage read(reply, sizeof reply, 0x00);
    if (!SendFresh(read, drive)) {
        return pages;
    }
    const std::size_t count = std::min<std::size_t>(
        {ReadBigEndianField(reply + 2, 2), kMostPageCodes, std::size_t{read.GetDataInMoved()} - 4});
    for (std::size_t i = 0; i < count; ++i) {
        switch (reply[4 + i]) {
        case 0x80:
            pages.serialNumber = true;
            break;
        case 0x83:
            pages.identification = true;
            break;
        case 0x89:
            pages.ataInformation = true;
            break;
        case 0xB1:
            pages.blockCharacteristics = true;
            break;
        default:
            break;
        }
    }
    return pages;
}

std::string HexText(std::string_view bytes)
{
    return Common::BytesToHexString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "");
}

// The second NAA designator (the first when there is only one); without
// any, the first SCSI name string or EUI-64. Empty when the page names none.
std::string ReadWwid(SCSIDevice& drive)
{
    VPDPage83 page;
    if (!SendFresh(page, drive)) {
        return "";
    }
    std::string wwid;
    int naaCount = 0;
    for (const auto& d : page) {
        if (d.codeSet == kBinary && d.designatorType == kNaa) {
            wwid = HexText(d.identifier);
            if (++naaCount == 2) {
                break;
            }
        }
    }
    if (naaCount != 0) {
        return wwid;
    }
    for (const auto& d : page) {
        if ((d.codeSet == kAscii || d.codeSet == kUtf8) && d.designatorType == kScsiName) {
            return Common::FieldToString(d.identifier.data(), d.identifier.size());
        }
        if (d.codeSet == kBinary && d.designatorType == kEui64) {
            return HexText(d.identifier);
        }
    }
    return "";
}

// The unit serial number, its length cut to what the buffer holds.
std::string ReadSerialNumber(SCSIDevice& drive)
{
    uint8_t reply[VPDPage80::kLength] = {};
    VPDPage80 read(reply);
    if (!SendFresh(read, drive)) {
        return "";
    }
    const std::size_t length = std::min<std::size_t>({reply[3], sizeof reply - 4, std::size_t{read.GetDataInMoved()} - 4});
    return Common::Trim(Common::FieldToString(reinterpret_cast<const char*>(reply + 4), length));
}

// The medium rotation rate of the block device characteristics page, or of
// the rigid disk geometry mode page when the drive lacks that page; 0 when
// neither was read.
uint16_t ReadRotationRate(SCSIDevice& drive, bool blockCharacteristics)
{
    if (blockCharacteristics) {
        uint8_t reply[kBlockCharacteristicsLength] = {};
        SCSIReadVPDPage read(reply, sizeof reply, 0xB1);
        return SendFresh(read, drive) && read.Moved(4, 2) ? static_cast<uint16_t>(ReadBigEndianField(reply + 4, 2)) : 0;
    }
    uint8_t reply[kModeSenseLength] = {};
    SCSIModeSense sense(reply, sizeof reply, kRigidDiskGeometryPage, 0);
    if (!SendFresh(sense, drive) || (reply[8] & 0x3F) != kRigidDiskGeometryPage) {
        return 0;
    }
    return static_cast<uint16_t>(ReadBigEndianField(reply + 28, 2));
}

DriveKind KindOf(bool nvme, uint16_t rotationRate, bool ataInformation)
{
    if (nvme) {
        return DriveKind::Nvme;
    }
    const bool solidState = rotationRate == kNonRotating;
    if (ataInformation) {
        return solidState ? DriveKind::SataSsd : DriveKind::SataHdd;
    }
    return solidState ? DriveKind::SasSsd : DriveKind::SasHdd;
}

// Blocks counted in 512-byte units when the drive's blocks are larger.
unsigned __int128 CountedBlocks(uint64_t lastBlock, uint32_t blockLength)
{
    const unsigned __int128 blocks = static_cast<unsigned __int128>(lastBlock) + 1;
    return blockLength > kCountedBlockLength ? blocks * blockLength / kCountedBlockLength : blocks;
}

// The drive's size from READ CAPACITY(10), or (16) when (10) cannot tell
// it; `read` says whether READ CAPACITY(10) answered.
unsigned __int128 ReadBlocks(SCSIDevice& drive, bool& read)
{
    uint8_t shortReply[SCSIReadCapacity10::kLength] = {};
    SCSIReadCapacity10 capacity10(0, shortReply);
    read = SendFresh(capacity10, drive);
    if (!read) {
        return 0;
    }
    uint32_t lastBlock = 0;
    uint32_t blockLength = 0;
    std::memcpy(&lastBlock, shortReply, sizeof lastBlock);
    std::memcpy(&blockLength, shortReply + 4, sizeof blockLength);
    if (lastBlock != kNoShortCapacity) {
        return CountedBlocks(lastBlock, blockLength);
    }
    uint8_t longReply[SCSIReadCapacity16::kLength] = {};
    SCSIReadCapacity16 capacity16(0, longReply);
    if (!SendFresh(capacity16, drive)) {
        return 0;
    }
    uint64_t longLastBlock = 0;
    std::memcpy(&longLastBlock, longReply, sizeof longLastBlock);
    std::memcpy(&blockLength, longReply + 8, sizeof blockLength);
    return CountedBlocks(longLastBlock, blockLength);
}

}  // namespace

bool DiscoverNonKorvexPhysicalDrive::IdentifySCSIDrive(Schema::NonKorvexPhysicalDrive& drive, bool nvme,
                                                       bool skipInquiry)
{
    bool answer = false;
    uint8_t inquiry[kInquiryLength] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    if (!skipInquiry && SendFresh(identify, drive) && inquiry[0] == 0) {
        const std::string model = InquiryText(identify, inquiry, kVendorAndProduct, kVendorAndProductWidth);
        const std::string firmware = InquiryText(identify, inquiry, kRevision, kRevisionWidth);
        const SupportedPages pages = ReadSupportedPages(drive);
        const std::string wwid = pages.identification ? ReadWwid(drive) : "";
        const std::string serial = pages.serialNumber ? ReadSerialNumber(drive) : "";
        const uint16_t rotationRate = ReadRotationRate(drive, pages.blockCharacteristics);
        if (!wwid.empty()) {
            drive.SetSerialNumber(nvme ? wwid + ":" + serial : wwid);
            PublishDriveText(drive, ATTR_NAME_WWID, wwid);
            PublishDriveKind(drive, KindOf(nvme, rotationRate, pages.ataInformation));
            PublishDriveTexts(drive, model, serial, firmware);
            answer = true;
        }
    }
    bool read = false;
    const unsigned __int128 blocks = ReadBlocks(drive, read);
    answer = answer || read;
    PublishDriveText(drive, ATTR_NAME_TOTAL_BLOCKS, DecimalText(blocks));
    PublishDriveText(drive, ATTR_NAME_MARKETING_BLOCKS, GetMarketingBlocks(drive));
    return answer;
}

}  // namespace Operations
