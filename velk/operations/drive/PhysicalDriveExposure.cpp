// The physical-drive read's view of the drive from the host: whether the
// operating system sees it as a plain disk, by the port mode and the
// controller's mode, and whether it is kept from the HBA side because it
// holds the controller's reserved information.
#include <cstdint>

#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr uint8_t kRaidMode = 0;
constexpr uint8_t kHbaMode = 1;
constexpr uint8_t kMixedMode = 2;
constexpr std::size_t kCapabilityFlags = 1932;
constexpr unsigned kMaskedBit = 7;     // held from the HBA side: the drive holds reserved information
constexpr unsigned kReportedBit = 8;   // the controller reports the drive to the host
constexpr unsigned kExtendedBit = 14;  // read only where the controller announces it

// Drive types the host sees in a mixed-mode port: spares, unassigned and
// drives unsupported for RAID.
bool TypeAllowsExposure(int32_t driveType)
{
    return driveType == 5 || driveType == 6 || driveType == 2 || driveType == 7;
}

}  // namespace

void ReadPhysicalDriveInfo::PublishDriveExposure(DriveVisit& visit)
{
    if (!visit.enclosing) return;
    const Core::Device& controller = *visit.enclosing;
    uint8_t mode = ReplyByte(visit.identify, IdentifyPhysicalDriveFields::kPortMode);
    if (!IsFlagTrue(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        mode = controller.HasAttributeValue(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA) ? kHbaMode
                                                                                                     : kRaidMode;
    }
    const uint32_t flags = ReplyWord(visit.identify, kCapabilityFlags);
    const bool masked = Bit(flags, kMaskedBit);
    const bool extended = IsFlagTrue(controller, ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT) &&
                          Bit(flags, kExtendedBit);
    const bool reported = Bit(flags, kReportedBit);

    bool exposed = false;
    switch (mode) {
    case kHbaMode:
        exposed = !masked;
        break;
    case kRaidMode:
        exposed = extended || (reported && !masked);
        break;
    case kMixedMode:
        exposed = extended || (!masked && (reported || TypeAllowsExposure(visit.drive.GetDriveType())));
        break;
    default:
        break;
    }
    PublishFlag(visit.drive, ATTR_NAME_MASKED_FROM_HBA_HAS_RIS, masked);
    PublishFlag(visit.drive, ATTR_NAME_DRIVE_EXPOSED_TO_OS, exposed);
}

}  // namespace Operations
