// The ATA identity read of a SATA drive reached through ATA pass-through:
// IDENTIFY DEVICE gives the world-wide name (the key), the media type, the
// size, the model, serial number and firmware revision.

#include <cstdint>
#include <string>

#include "velk/commands/ATACommand.h"
#include "velk/commands/ReplyFields.h"
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/operations/discover/DriveIdentityText.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Byte offsets of the IDENTIFY DEVICE data, its text fields in reading order.
constexpr std::size_t kSerialNumber = 20;
constexpr std::size_t kSerialNumberWidth = 20;
constexpr std::size_t kFirmware = 46;
constexpr std::size_t kFirmwareWidth = 8;
constexpr std::size_t kModel = 54;
constexpr std::size_t kModelWidth = 40;
constexpr std::size_t kSectors = 200;
constexpr std::size_t kWorldWideName = 216;
constexpr std::size_t kWorldWideNameWidth = 8;
constexpr std::size_t kRotationRate = 434;
constexpr uint16_t kNonRotating = 1;
const char kNoWorldWideName[] = "0000000000000000";

std::string Text(const uint8_t* data, std::size_t offset, std::size_t width)
{
    return Common::FieldToString(reinterpret_cast<const char*>(data + offset), width);
}

}  // namespace

bool DiscoverNonKorvexPhysicalDrive::IdentifyATADrive(Schema::NonKorvexPhysicalDrive& drive)
{
    ATAIdentify identify;
    if (!identify.Send(drive)) {
        return false;
    }
    const uint8_t* data = identify.GetData();
    const std::string wwid = Common::BytesToHexString(data + kWorldWideName, kWorldWideNameWidth, "");
    const std::string serial = Common::Trim(Text(data, kSerialNumber, kSerialNumberWidth));
    // A drive without world-wide name and serial number keeps no key: the
    // schema then names it by its address, the same in every enumeration.
    if (wwid != kNoWorldWideName) {
        drive.SetSerialNumber(wwid);
        PublishDriveText(drive, ATTR_NAME_WWID, wwid);
    } else if (!serial.empty()) {
        drive.SetSerialNumber(serial);
    }
    const auto rotationRate = static_cast<uint16_t>(ReadLittleEndianField(data, ATAIdentify::kLength, kRotationRate, 2));
    PublishDriveKind(drive, rotationRate == kNonRotating ? DriveKind::SataSsd : DriveKind::SataHdd);
    PublishDriveText(drive, ATTR_NAME_TOTAL_BLOCKS,
                     DecimalText(ReadLittleEndianField(data, ATAIdentify::kLength, kSectors, 8)));
    // An eight-character revision field carries the revision in its last four.
    std::string firmware = Common::TrimRight(Text(data, kFirmware, kFirmwareWidth));
    if (firmware.size() == kFirmwareWidth) {
        firmware = firmware.substr(kFirmwareWidth - 4);
    }
    PublishDriveTexts(drive, Common::Trim(Text(data, kModel, kModelWidth)), serial, firmware);
    return true;
}

}  // namespace Operations
