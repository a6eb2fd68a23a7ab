// The physical-drive read's identity steps: the drive's unique id, sizes,
// model, serial number and firmware with the minimum-good-firmware verdict,
// a few capability flags, the controller that created its reserved
// information and whether the controller boots from it.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "velk/commands/DriveLocationHint.h"
#include "velk/commands/MarketingBlocks.h"
#include "velk/commands/PhysicalDriveRIS.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/operations/identity/MinimumGoodFirmwareRow.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

namespace Fields = IdentifyPhysicalDriveFields;

constexpr std::size_t kBlockSize = 2;
constexpr std::size_t kRisBlocks = 8;
constexpr std::size_t kModel = 12;
constexpr std::size_t kModelWidth = 40;
constexpr std::size_t kSerialNumber = 52;
constexpr std::size_t kSerialNumberWidth = 40;
constexpr std::size_t kStamped = 101;
constexpr std::size_t kFailureReason = 102;
constexpr std::size_t kQueuing = 107;  // bit 6 NCQ capable, bit 7 NCQ enabled
constexpr std::size_t kRotationalSpeed = 116;
constexpr std::size_t kProtocol = 120;
constexpr std::size_t kPhyCount = 194;
constexpr std::size_t kExtendedFlags = 1222;  // bit 6 unsupported configuration, bit 14 rapid parity init
constexpr std::size_t kMinimumFirmware = 1764;
constexpr std::size_t kMinimumFirmwareWidth = 8;
constexpr std::size_t kBlockExponent = 1795;
constexpr std::size_t kUniqueId = 2015;
constexpr std::size_t kUniqueIdWidth = 16;

constexpr uint8_t kProtocolSata = 1;
constexpr uint8_t kProtocolSas = 2;

using Visit = ReadPhysicalDriveInfo::DriveVisit;

// The bytes as upper-case hex digits; empty when every byte is zero.
std::string NonZeroHex(const Visit& visit, std::size_t offset, std::size_t width)
{
    const unsigned char* bytes = visit.identify.bytes() + offset;
    if (std::all_of(bytes, bytes + width, [](unsigned char b) { return b == 0; })) return {};
    return Common::BytesToHexString(bytes, width, "");
}

std::string Text(const Visit& visit, std::size_t offset, std::size_t width)
{
    return ReplyText(visit.identify, offset, width);
}

void AddNumber(Schema::PhysicalDrive& drive, const char* name, uint8_t number)
{
    drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(number)));
}

// The revision the drive should run at least, as the drive names it, or for
// the early revisions of the one model known to need an update.
std::string MinimumRevision(const std::string& model, const std::string& revision, const std::string& named)
{
    if (!named.empty() || model != MinimumGoodFirmwareModel) return named;
    const auto* old = std::find(std::begin(MinimumGoodFirmwareOldRevisions),
                                std::end(MinimumGoodFirmwareOldRevisions), revision);
    return old != std::end(MinimumGoodFirmwareOldRevisions) ? MinimumGoodFirmwareRevision : std::string();
}

// The firmware verdict: a revision that sorts before the minimum, byte by
// byte, needs an update (no version parsing: XQG10 sorts before XQG6).
void PublishFirmwareVerdict(Visit& visit)
{
    const std::string model = Common::Trim(Text(visit, kModel, kModelWidth));
    const std::string revision =
        Common::Trim(Text(visit, Fields::kFirmwareRevision, Fields::kFirmwareRevisionWidth));
    const std::string minimum =
        MinimumRevision(model, revision, Common::Trim(Text(visit, kMinimumFirmware, kMinimumFirmwareWidth)));
    bool requiresUpdate = false;
    if (!minimum.empty()) {
        PublishValue(visit.drive, ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, minimum);
        requiresUpdate = std::lexicographical_compare(
            revision.begin(), revision.end(), minimum.begin(), minimum.end(),
            [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    }
    PublishFlag(visit.drive, ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, requiresUpdate);
}

// 2^exponent logical blocks to a physical one; an exponent of 32 or more
// names no size.
void PublishNativeBlockSize(Visit& visit, uint16_t blockSize)
{
    const uint8_t exponent = ReplyByte(visit.identify, kBlockExponent);
    if (exponent >= 32) return;
    const uint32_t size = (uint32_t{1} << exponent) * blockSize;
    PublishValue(visit.drive, ATTR_NAME_NATIVE_BLOCK_SIZE, std::to_string(size));
}

// A spinning SATA or SAS drive's speed to the nearest hundred, halves up.
void PublishRotationalSpeed(Visit& visit)
{
    const uint32_t speed = ReplyWord(visit.identify, kRotationalSpeed);
    if (speed > 1 && ReplyByte(visit.identify, kProtocol) <= kProtocolSas) {
        PublishValue(visit.drive, ATTR_NAME_ROTATIONAL_SPEED, std::to_string((speed + 50u) / 100u * 100u));
    }
}

void PublishQueuing(Visit& visit)
{
    if (ReplyByte(visit.identify, kProtocol) != kProtocolSata) return;
    const uint8_t queuing = ReplyByte(visit.identify, kQueuing);
    PublishFlag(visit.drive, ATTR_NAME_NCQ_CAPABLE, Bit(queuing, 6));
    if (Bit(queuing, 6)) {
        PublishFlag(visit.drive, ATTR_NAME_NCQ_ENABLED, Bit(queuing, 7));
    }
}

}  // namespace

void ReadPhysicalDriveInfo::PublishDriveUniqueId(DriveVisit& visit)
{
    PublishValue(visit.drive, ATTR_NAME_DRIVE_UNIQUE_ID, NonZeroHex(visit, kUniqueId, kUniqueIdWidth));
}

void ReadPhysicalDriveInfo::PublishIdentity(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    const uint16_t blockSize = ReplyShort(visit.identify, kBlockSize);
    PublishValue(drive, ATTR_NAME_TOTAL_BLOCKS, std::to_string(visit.blockCount));
    PublishValue(drive, ATTR_NAME_RIS_BLOCKS, std::to_string(ReplyWord(visit.identify, kRisBlocks)));
    PublishValue(drive, ATTR_NAME_BLOCK_SIZE, std::to_string(blockSize));
    PublishValue(drive, ATTR_NAME_MARKETING_BLOCKS, GetMarketingBlocks(drive));
    PublishValue(drive, ATTR_NAME_LOCATION_HINT, GetPhysicalDriveLocationHint(visit.parent, drive));
    PublishNativeBlockSize(visit, blockSize);
    PublishValue(drive, ATTR_NAME_DRIVE_MODEL, Text(visit, kModel, kModelWidth));
    PublishValue(drive, ATTR_NAME_SERIAL_NUMBER, Text(visit, kSerialNumber, kSerialNumberWidth));
    PublishFirmwareVerdict(visit);
    PublishValue(drive, ATTR_NAME_WWID, NonZeroHex(visit, Fields::kWwid, Fields::kWwidWidth));
    PublishValue(drive, ATTR_NAME_FIRMWARE_REVISION,
                 Text(visit, Fields::kFirmwareRevision, Fields::kFirmwareRevisionWidth));
    PublishValue(drive, ATTR_NAME_STAMPED,
                 ReplyByte(visit.identify, kStamped) != 0 ? ATTR_VALUE_STAMPED_YES : ATTR_VALUE_STAMPED_NO);
    PublishValue(drive, ATTR_NAME_LAST_FAILURE_REASON,
                 Schema::PhysicalDrive::LastFailureReasonText(ReplyByte(visit.identify, kFailureReason)));
    PublishValue(drive, ATTR_NAME_PHY_COUNT, std::to_string(ReplyShort(visit.identify, kPhyCount)));
    PublishRotationalSpeed(visit);
    PublishQueuing(visit);
}

void ReadPhysicalDriveInfo::PublishUnsupportedConfigMember(DriveVisit& visit)
{
    PublishFlag(visit.drive, ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER, Bit(ReplyShort(visit.identify, kExtendedFlags), 6));
}

void ReadPhysicalDriveInfo::PublishRapidParityInitialization(DriveVisit& visit)
{
    if (!visit.enclosing || !IsFlagTrue(*visit.enclosing, ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED)) return;
    PublishFlag(visit.drive, ATTR_NAME_RPI_CAPABLE, Bit(ReplyShort(visit.identify, kExtendedFlags), 14));
}

void ReadPhysicalDriveInfo::PublishCreatingControllerInfo(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    const PhysicalDriveRIS ris(drive);
    if (!ris.IsValid()) {
        drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_RIS_VALID, ATTR_VALUE_RIS_VALID_FALSE));
        return;
    }
    drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER, Core::AttributeValue(ris.GetCreatingControllerSerialNumber())));
    AddNumber(drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_BOX, ris.GetCreatingControllerDriveBox());
    AddNumber(drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_BAY, ris.GetCreatingControllerDriveBay());
    AddNumber(drive, ATTR_NAME_CREATING_CONTROLLER_DRIVE_INDEX, ris.GetCreatingControllerDriveIndex());
    drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_RIS_VALID, ATTR_VALUE_RIS_VALID_TRUE));
}

// Either of the controller's boot volumes may name the drive.
void ReadPhysicalDriveInfo::PublishBootTarget(DriveVisit& visit)
{
    const Common::shared_ptr<Core::Device>& controller = visit.enclosing;
    if (!controller || !controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY) ||
        !visit.drive.HasAttribute(ATTR_NAME_DRIVE_UNIQUE_ID)) {
        return;
    }
    const std::string id = visit.drive.GetAttributeText(ATTR_NAME_DRIVE_UNIQUE_ID);
    if (controller->GetAttributeText(ATTR_NAME_BOOT_VOLUME_PRIMARY) == id ||
        controller->GetAttributeText(ATTR_NAME_BOOT_VOLUME_SECONDARY) == id) {
        PublishFlag(visit.drive, ATTR_NAME_BOOT_TARGET, true);
    }
}

}  // namespace Operations
