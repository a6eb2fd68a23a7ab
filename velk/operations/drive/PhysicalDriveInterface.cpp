// The physical-drive read's interface, protocol, media type and shingled
// recording, and the WRITE BUFFER download modes the drive accepts.
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kCapabilityFlags = 1932;

struct WriteBufferMode {
    uint32_t bit;
    const char* name;
};

// Modes 0Dh and 0Eh (deferred activation), 07h and 05h, in that order.
const WriteBufferMode kWriteBufferModes[] = {{1u << 2, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_D},
                                             {1u << 3, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_E},
                                             {1u << 4, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7},
                                             {1u << 5, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_5}};

}  // namespace

void ReadPhysicalDriveInfo::PublishInterfaceAttributes(DriveVisit& visit)
{
    visit.interfaceText = Schema::PhysicalDrive::InterfaceText(visit.identify);
    visit.smrText = Schema::PhysicalDrive::SmrSupportText(visit.identify);
    PublishValue(visit.drive, ATTR_NAME_INTERFACE, visit.interfaceText);
    PublishValue(visit.drive, ATTR_NAME_PROTOCOL, Schema::PhysicalDrive::ProtocolText(visit.identify));
    PublishValue(visit.drive, ATTR_NAME_MEDIA_TYPE, Schema::PhysicalDrive::MediaTypeText(visit.identify));
    PublishValue(visit.drive, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, visit.smrText);
}

// A mode is present only while the drive reports it; there is no false value.
void ReadPhysicalDriveInfo::PublishWriteBufferModes(DriveVisit& visit)
{
    const uint32_t flags = ReplyWord(visit.identify, kCapabilityFlags);
    for (const WriteBufferMode& mode : kWriteBufferModes) {
        if ((flags & mode.bit) != 0) {
            PublishFlag(visit.drive, mode.name, true);
        } else {
            visit.drive.RemoveAttribute(mode.name);
        }
    }
}

}  // namespace Operations
