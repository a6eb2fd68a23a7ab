#include "velk/operations/FindDevicesOfType.h"

#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
constexpr int kDownward = 2;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

Core::DeviceFinder::DeviceList FindDevicesOfType(Common::shared_ptr<Core::Device> start, const std::string& name,
                                                 const Core::AttributeValue& value)
{
    Core::DeviceFinder::DeviceList found;
    if (!start) {
        return found;
    }
    Core::DeviceFinder finder(start);
    finder.AddAttribute(Attribute(name, value));
    finder.FindAll(found, kDownward);
    return found;
}

Core::DeviceFinder::DeviceList FindLogicalDrives(Common::shared_ptr<Core::Device> start)
{
    return FindDevicesOfType(start, ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_LOGICAL_DRIVE)));
}

Core::DeviceFinder::DeviceList FindArrays(Common::shared_ptr<Core::Device> start)
{
    return FindDevicesOfType(start, ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY)));
}

Common::shared_ptr<Core::Device> FindLogicalDriveBySignatureOther(Common::shared_ptr<Core::Device> logicalDrive)
{
    if (!logicalDrive || !logicalDrive->HasAttribute(ATTR_NAME_SIGNATURE) ||
        !logicalDrive->HasAttribute(ATTR_NAME_SIGNATURE_OTHER)) {
        return Common::shared_ptr<Core::Device>();
    }
    const std::string other = logicalDrive->GetAttributeText(ATTR_NAME_SIGNATURE_OTHER);
    const Common::shared_ptr<Core::Device> parent = logicalDrive->GetParent();
    const Common::shared_ptr<Core::Device> controller = parent ? FindParentController(parent) : parent;
    if (!controller) {
        return Common::shared_ptr<Core::Device>();
    }
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_LOGICAL_DRIVE))));
    finder.AddAttribute(Attribute(ATTR_NAME_SIGNATURE, Core::AttributeValue(other)));
    return finder.Find(kDownward);
}

}  // namespace Operations
