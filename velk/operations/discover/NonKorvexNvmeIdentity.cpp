// The NVMe identity read: Identify Controller, sent to the adapter the
// drive sits on, gives the serial number (the key), model and firmware
// revision; the SCSI read then gives the size, and the whole identity when
// Identify Controller failed.

#include <cstdint>
#include <string>

#include "velk/commands/NVMECommand.h"
#include "velk/core/Conversions.h"
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"
#include "velk/operations/discover/DriveIdentityText.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Byte offsets of the Identify Controller data.
constexpr std::size_t kSerialNumber = 4;
constexpr std::size_t kSerialNumberWidth = 20;
constexpr std::size_t kModel = 24;
constexpr std::size_t kModelWidth = 40;
// The last four characters of the eight-character firmware revision.
constexpr std::size_t kFirmware = 68;
constexpr std::size_t kFirmwareWidth = 4;

std::string TrimmedText(const uint8_t* data, std::size_t offset, std::size_t width)
{
    return Common::Trim(Common::FieldToString(reinterpret_cast<const char*>(data + offset), width));
}

}  // namespace

bool DiscoverNonKorvexPhysicalDrive::IdentifyNVMEDrive(Schema::NonKorvexPhysicalDrive& drive)
{
    NVMEIdentifyController identify;
    const bool identified = identify.Send(drive);
    if (identified) {
        const uint8_t* data = identify.GetData();
        PublishDriveKind(drive, DriveKind::Nvme);
        const std::string serial = TrimmedText(data, kSerialNumber, kSerialNumberWidth);
        drive.SetSerialNumber(serial);
        PublishDriveText(drive, ATTR_NAME_SERIAL_NUMBER, serial);
        PublishDriveText(drive, ATTR_NAME_DRIVE_MODEL, TrimmedText(data, kModel, kModelWidth));
        PublishDriveText(drive, ATTR_NAME_FIRMWARE_REVISION, TrimmedText(data, kFirmware, kFirmwareWidth));
    }
    return IdentifySCSIDrive(drive, true, identified);
}

}  // namespace Operations
