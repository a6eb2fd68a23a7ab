// The query side of the bridge: the library device behind a framework id, one
// attribute text of a library device, and the interface's identifier tests,
// attribute value and id collections.
#include "os_common/hal/storageApiExternalAttributes.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/threads/CommonLock.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceFinder.h"

namespace hal {

namespace {

// Depth-first, pre-order, the start device first; absent devices are skipped
// with their subtrees.
constexpr int kSearchDownwards = 2;

void requireText(Core::DeviceFinder& finder, const char* name, const std::string& value)
{
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
}

} // namespace

StorageApiVelk::DevicePtr StorageApiVelk::findLibraryDevice(const std::string& id)
{
    if (id.empty()) {
        return libraryRoot;
    }
    if (DevicePtr indexed = deviceIndex.find(libraryRoot, id)) {
        return indexed;
    }
    Core::DeviceFinder finder(libraryRoot);
    requireText(finder, ATTR_NAME_UNIQUE_ID, id);
    DevicePtr device = finder.Find(kSearchDownwards);
    if (device && !deviceIndex.shared(id)) {
        deviceIndex.rebuild(libraryRoot);
    }
    return device;
}

std::string StorageApiVelk::readLibraryAttribute(DevicePtr device, const std::string& name)
{
    if (!device->HasAttribute(name)) {
        return {};
    }
    return Common::Trim(device->GetAttributeText(name));
}

bool StorageApiVelk::isExternalAttribute(std::string identifier)
{
    return isExternalIdentifier(*this, identifier);
}

bool StorageApiVelk::isLibraryAttribute(std::string identifier)
{
    return !StorageApiVelk::isExternalAttribute(identifier);
}

bool StorageApiVelk::deviceExists(std::string id)
{
    CommonLock hold(this, true);
    return id.empty() || findLibraryDevice(id);
}

std::string StorageApiVelk::getAttribute(const std::string& id, const std::string& identifier)
{
    CommonLock hold(this, true);
    DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return {};
    }
    return readLibraryAttribute(device, toLibraryName(identifier));
}

void StorageApiVelk::collectDeviceIds(const std::string& parentId, const std::string& typeValue, IdSet& ids)
{
    CommonLock hold(this, true);
    DevicePtr parent = findLibraryDevice(parentId);
    if (!parent) {
        return;
    }
    if (typeValue.empty()) {
        for (auto child = parent->BeginChildren(); child != parent->EndChildren(); ++child) {
            ids.insert(readLibraryAttribute(*child, ATTR_NAME_UNIQUE_ID));
        }
        return;
    }
    Core::DeviceFinder finder(parent);
    requireText(finder, ATTR_NAME_TYPE, typeValue);
    Core::DeviceFinder::DeviceList found;
    finder.FindAll(found, kSearchDownwards);
    for (auto device = found.begin(); device != found.end(); ++device) {
        ids.insert(readLibraryAttribute(*device, ATTR_NAME_UNIQUE_ID));
    }
}

StorageApiInterface::IdSet StorageApiVelk::getDeviceIds(const std::string& parentId, const std::string& typeValue)
{
    IdSet ids;
    collectDeviceIds(parentId, typeValue, ids);
    return ids;
}

void StorageApiVelk::collectAssociatedIds(const std::string& id, IdSet& ids)
{
    CommonLock hold(this, true);
    DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return;
    }
    for (auto association = device->BeginAssociations(); association != device->EndAssociations(); ++association) {
        for (auto member = (*association)->BeginDevices(); member != (*association)->EndDevices(); ++member) {
            ids.insert(readLibraryAttribute(*member, ATTR_NAME_UNIQUE_ID));
        }
    }
}

StorageApiInterface::IdSet StorageApiVelk::getAssociatedIds(const std::string& id)
{
    IdSet ids;
    collectAssociatedIds(id, ids);
    return ids;
}

} // namespace hal
