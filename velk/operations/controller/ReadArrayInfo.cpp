#include "velk/operations/controller/ReadArrayInfo.h"

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/ArrayReadSupport.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/Array.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr uint16_t kLetters = 26;
constexpr int kDownward = 2;

// The array's status: the first condition that holds, in this order.
std::string ArrayStatus(Schema::Array& array, bool drivesOk, bool erasing, bool sparesOk, bool initializing)
{
    if (CountDrives(array.GetFailedDriveMap()) > 0) {
        return ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE;
    }
    if (!drivesOk) {
        return ATTR_VALUE_STATUS_FAILED;
    }
    if (erasing) {
        return ATTR_VALUE_STATUS_HAS_ERASING_DRIVE;
    }
    if (IsFlagTrue(array, ATTR_NAME_ARRAY_HAS_GAPS)) {
        return ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS;
    }
    if (!sparesOk) {
        return ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL;
    }
    if (initializing) {
        return ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE;
    }
    return ATTR_VALUE_STATUS_OK;
}

// The physical drives below the array's controller that play the role.
Core::DeviceFinder::DeviceList PhysicalDrivesOfType(Schema::Array& array, const char* driveType)
{
    using Attribute = Common::pair<std::string, Core::AttributeValue>;
    Core::DeviceFinder::DeviceList drives;
    const Common::shared_ptr<Core::Device> controller = FindParentController(array.GetSharedThis());
    if (!controller) {
        return drives;
    }
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))));
    finder.AddAttribute(Attribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(std::string(driveType))));
    finder.FindAll(drives, kDownward);
    return drives;
}

// The drive's device number when it is a physical drive named in the map.
bool IsInMap(const Common::shared_ptr<Core::Device>& device, const DriveMap& map)
{
    const auto* drive = dynamic_cast<const Schema::PhysicalDrive*>(device.get());
    return drive != nullptr && map.IsBitSet(drive->GetDeviceNumber());
}

}  // namespace

ReadArrayInfo::ReadArrayInfo() : Core::DeviceOperation(15) {}

ReadArrayInfo::~ReadArrayInfo() = default;

std::string ReadArrayInfo::GetName() const
{
    return OPERATION_READ_ARRAY_INFO;
}

int ReadArrayInfo::GetKind() const
{
    return KIND_READ;
}

Core::OperationReturn ReadArrayInfo::visit(Schema::Array& array)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    if (context && context->IsBottomUp()) {
        PublishArrayType(array);
        return result;
    }

    bool erasing = false;
    bool initializing = false;
    const bool drivesOk = ReadDataDrives(array, erasing);
    PublishArrayLabel(array);
    ReadLogicalDriveLayout(array, !drivesOk, erasing, initializing, result);
    const bool sparesOk = AreSpareDrivesLargeEnough(array);
    if (result.IsSuccess()) {
        PublishArrayText(array, ATTR_NAME_STATUS, ArrayStatus(array, drivesOk, erasing, sparesOk, initializing));
    }
    const Common::shared_ptr<Core::Device> controller = FindParentController(array.GetSharedThis());
    if (controller && controller->HasAttributeValue(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                                    ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED)) {
        PublishArrayText(array, ATTR_NAME_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD,
                         FlagValue(ATTR_NAME_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD,
                                   HasPredictiveSpareFailure(array)));
    }
    return result;
}

void ReadArrayInfo::PublishArrayLabel(Schema::Array& array)
{
    if (!array.HasAttribute(ATTR_NAME_ARRAY_NUMBER)) {
        return;
    }
    unsigned short number = 0;
    Common::StringToUInt16(number, array.GetAttributeText(ATTR_NAME_ARRAY_NUMBER));
    std::string label;
    for (;;) {
        label.insert(label.begin(), static_cast<char>('A' + number % kLetters));
        if (number < kLetters) {
            break;
        }
        number = static_cast<unsigned short>(number / kLetters - 1);
    }
    PublishArrayText(array, ATTR_NAME_ARRAY_LABEL, label);
}

bool ReadArrayInfo::AreSpareDrivesLargeEnough(Schema::Array& array)
{
    long long need = 0;
    Common::StringToInt64(need, array.GetAttributeText(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE));
    for (const Common::shared_ptr<Core::Device>& spare : PhysicalDrivesOfType(array, ATTR_VALUE_DRIVE_TYPE_SPARE)) {
        if (!IsInMap(spare, array.GetSpareDriveMap()) || !spare->HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) {
            continue;
        }
        long long blocks = 0;
        Common::StringToInt64(blocks, spare->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS));
        if (static_cast<unsigned long long>(blocks) < static_cast<unsigned long long>(need)) {
            return false;
        }
    }
    return true;
}

bool ReadArrayInfo::HasPredictiveSpareFailure(Schema::Array& array)
{
    for (const Common::shared_ptr<Core::Device>& drive : PhysicalDrivesOfType(array, ATTR_VALUE_DRIVE_TYPE_DATA)) {
        if (drive->HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA) &&
            IsInMap(drive, array.GetDataDriveMap())) {
            return true;
        }
    }
    return false;
}

}  // namespace Operations
