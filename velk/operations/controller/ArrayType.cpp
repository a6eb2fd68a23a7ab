// The array's type, in the bottom-up pass of the array information read:
// what its logical drives say of it, a split-mirror set confirmed only when
// its partner set exists with as many logical drives.
#include "velk/core/AttributePublisher.h"
#include "velk/core/Device.h"
#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/controller/ArrayReadSupport.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/schema/Array.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The array type of the first logical drive's type; empty for a type that
// names none.
std::string FirstType(const std::string& driveType)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_VALUE_ARRAY_TYPE_DATA},
        {ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY},
        {ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP},
        {ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
         ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN},
        {ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE, ATTR_VALUE_ARRAY_TYPE_CACHE},
    };
    for (const auto& [drive, array] : kTypes) {
        if (driveType == drive) {
            return array;
        }
    }
    return std::string();
}

struct TypeWalk {
    std::string value = ATTR_VALUE_ARRAY_TYPE_DATA;
    bool primarySeen = false;
};

// Folds the logical drives' types, in child-list order, into the array's.
TypeWalk WalkLogicalDriveTypes(Schema::Array& array)
{
    TypeWalk walk;
    bool first = true;
    for (auto child = array.BeginChildren(); child != array.EndChildren(); ++child) {
        Core::Device& drive = **child;
        if (!drive.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
            continue;
        }
        if (!drive.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE)) {
            walk.value = ATTR_VALUE_ARRAY_TYPE_DATA;
            break;
        }
        const std::string type = drive.GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_TYPE);
        const std::string& value = walk.value;
        if (first) {
            first = false;
            const std::string arrayType = FirstType(type);
            if (!arrayType.empty()) {
                walk.value = arrayType;
            }
            walk.primarySeen = type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY;
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN) {
            walk.value = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP) {
            if (value != ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN) {
                walk.value = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
            }
        } else if (type == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY) {
            if (value != ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY &&
                value != ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP &&
                value != ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN) {
                walk.value = ATTR_VALUE_ARRAY_TYPE_DATA;
                walk.primarySeen = true;
            }
        }
    }
    return walk;
}

// The partner set of the array's first logical drive has as many logical drives.
bool HasMatchingPartnerSet(const Core::DeviceFinder::DeviceList& logicalDrives)
{
    if (logicalDrives.size() == 0) {
        return true;
    }
    const Common::shared_ptr<Core::Device> partner = FindLogicalDriveBySignatureOther(*logicalDrives.begin());
    const Common::shared_ptr<Core::Device> partnerArray = partner ? partner->GetParent() : partner;
    const std::size_t partnerDrives = partnerArray ? FindLogicalDrives(partnerArray).size() : 0;
    return logicalDrives.size() == partnerDrives;
}

}  // namespace

void ReadArrayInfo::PublishArrayType(Schema::Array& array)
{
    if (array.HasAttributeValue(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE)) {
        return;
    }
    array.RemoveAttribute(ATTR_NAME_ARRAY_TYPE);
    TypeWalk walk = WalkLogicalDriveTypes(array);
    const bool primary = walk.value == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY;
    const bool backup = walk.value == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
    if ((walk.primarySeen && walk.value == ATTR_VALUE_ARRAY_TYPE_DATA) || primary || backup) {
        const Core::DeviceFinder::DeviceList logicalDrives = FindLogicalDrives(array.GetSharedThis());
        const bool confirmed = (primary || backup) && HasMatchingPartnerSet(logicalDrives);
        if (!confirmed) {
            walk.value = backup ? ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN : ATTR_VALUE_ARRAY_TYPE_DATA;
            const char* driveType = backup ? ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN
                                           : ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
            for (const Common::shared_ptr<Core::Device>& drive : logicalDrives) {
                Core::AttributePublisher::Publish(*drive, Attribute(ATTR_NAME_LOGICAL_DRIVE_TYPE, driveType), false);
            }
        }
    }
    PublishArrayText(array, ATTR_NAME_ARRAY_TYPE, walk.value);
}

}  // namespace Operations
