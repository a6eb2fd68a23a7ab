/*
 * Marks the physical drives of a logical drive's rebuild. The named drive gets the rebuilding
 * status, and each other drive set in the rebuild map that reads OK gets rebuild-wait. Drives are
 * found by device number under the controller through FindPhysicalDrive, and a number with no
 * matching drive is skipped.
 */
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kDownward = 2;

// The physical drive of that device number below the controller.
Common::shared_ptr<Core::Device> FindPhysicalDrive(const Common::shared_ptr<Core::Device>& controller, std::size_t number)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))));
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(Common::UInt64ToString(number))));
    return finder.Find(kDownward);
}

}  // namespace

void ReadLogicalDriveInfo::PublishMemberDriveRebuildStatus(Common::shared_ptr<Core::Device> controller,
                                                            uint16_t driveNumber,
                                                            Common::copy_ptr<unsigned char> rebuildMap)
{
    // The rebuilt drive is marked whatever its current status.
    if (const Common::shared_ptr<Core::Device> rebuilt = FindPhysicalDrive(controller, driveNumber)) {
        PublishValue(*rebuilt, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_REBUILDING);
    }
    // The other drives of the rebuild wait their turn, unless they have
    // failed or are otherwise not OK.
    const std::size_t bits = 8 * rebuildMap.byte_size();
    // Bit i%8 of byte i/8 stands for device number i; for example, bit 3 of byte 1 is drive 11. An
    // empty map gives no bits and marks only the rebuilt drive.
    for (std::size_t i = 0; i < bits; ++i) {
        // The rebuilt drive's own bit is skipped, so only the other drives of the map can be set
        // to wait.
        if (i == driveNumber || (rebuildMap.get()[i / 8] >> (i % 8) & 1u) == 0) {
            continue;
        }
        const Common::shared_ptr<Core::Device> waiting = FindPhysicalDrive(controller, i);
        if (waiting && waiting->HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            PublishValue(*waiting, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_REBUILD_WAIT);
        }
    }
}

}  // namespace Operations
