#include "velk/schema/DiskExtent.h"

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"
#include "velk/system/PartitionTable.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
constexpr int kUpward = 1;
}  // namespace

DiskExtent::DiskExtent(const uint32_t* number, const uint64_t* offset, const uint64_t* size,
                       const std::string& mountPoint) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DISK_EXTENT));
    AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_NUMBER, Common::NumberToString(*number)));
    AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_OFFSET, Common::UInt64ToString(*offset)));
    AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_SIZE, Common::UInt64ToString(*size)));
    AddAttribute(Attribute(ATTR_NAME_DISK_EXTENT_MOUNT_POINT, mountPoint.empty() ? "Offline" : mountPoint));
}

DiskExtent::DiskExtent(const DiskExtent& other) : CloneableInherit(other), DeviceOperationRegistry<DiskExtent>(other) {}

DiskExtent::~DiskExtent() = default;

bool DiskExtent::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    return other && HasSameNumber(*this, *other, ATTR_VALUE_TYPE_DISK_EXTENT, ATTR_NAME_DISK_EXTENT_NUMBER);
}

std::string DiskExtent::BuildUniqueId() {
    Common::shared_ptr<Core::Device> volume;
    if (HasParent()) {
        Core::DeviceFinder finder(GetParent());
        finder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_VOLUME));
        volume = finder.Find(kUpward);
    }
    return NestedUniqueId(*this, volume, ",DE:", GetAttributeText(ATTR_NAME_DISK_EXTENT_NUMBER));
}

Core::OperationReturn DiskExtent::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorDiskExtent>(*this, operation);
}

Common::list<DiskExtentInfo> DiskExtent::ReadDiskExtents(const std::string& diskAddress) {
    Common::list<DiskExtentInfo> extents;
    Core::SysMod::ReadPartitionTable(diskAddress, extents);
    return extents;
}

}  // namespace Schema
