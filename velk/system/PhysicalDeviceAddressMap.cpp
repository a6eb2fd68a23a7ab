/*
 * Holds, per kind code, the address lists of the physical devices a discovery found. From them it
 * builds two caches on demand: a flat list of all addresses in ascending kind order, and an index
 * from device number to address. beginAll and findByNumber build these caches. requeryDevice
 * extends a kind's list after rediscovering one device and keeps the caches in step with it. The
 * static members forward to the free address-field functions of the same names.
 */
#include "velk/system/PhysicalDeviceAddressMap.h"

#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/DiscoveryEntryPoints.h"

namespace Core::SysMod {

PhysicalDeviceAddressMap::PhysicalDeviceAddressMap(const ConcreteSCSIDevice& controller)
    : devicesByKind_(), all_(), byNumber_()
{
    DiscoverPhysicalDevices(controller.GetDeviceAddress(), devicesByKind_);
}

PhysicalDeviceAddressMap::PhysicalDeviceAddressMap(const DevicesByKind& devicesByKind)
    : devicesByKind_(devicesByKind), all_(), byNumber_()
{
}

Common::list<std::string>& PhysicalDeviceAddressMap::listOfKind(uint8_t kind)
{
    // A kind not yet held gets an empty list inserted. This way begin and end called for the same
    // kind return iterators of one list.
    const auto found = devicesByKind_.lookup(kind);
    if (found != devicesByKind_.end()) {
        return found->second;
    }
    return devicesByKind_.insert(Common::pair<unsigned short, Common::list<std::string>>(kind, {})).first->second;
}

PhysicalDeviceAddressMap::iterator PhysicalDeviceAddressMap::begin(uint8_t kind)
{
    return listOfKind(kind).begin();
}

PhysicalDeviceAddressMap::iterator PhysicalDeviceAddressMap::end(uint8_t kind)
{
    return listOfKind(kind).end();
}

void PhysicalDeviceAddressMap::buildFlatList()
{
    // A non-empty flat list is taken as current. When every kind is empty, the list is rebuilt on
    // each call and stays empty.
    if (all_.size() != 0) {
        return;
    }
    for (const auto& kind : devicesByKind_) {
        all_.insertRange(all_.end(), kind.second.begin(), kind.second.end());
    }
}

PhysicalDeviceAddressMap::iterator PhysicalDeviceAddressMap::beginAll()
{
    buildFlatList();
    return all_.begin();
}

// endAll does not build the flat list, so beginAll must be called first.
PhysicalDeviceAddressMap::iterator PhysicalDeviceAddressMap::endAll()
{
    return all_.end();
}

std::size_t PhysicalDeviceAddressMap::countOfKind(uint8_t kind) const
{
    const auto found = devicesByKind_.find(kind);
    return found != devicesByKind_.end() ? found->second.size() : 0;
}

std::string PhysicalDeviceAddressMap::findByNumber(uint16_t number)
{
    // An empty index counts as not built, so a map with no addresses rebuilds it on every call.
    if (byNumber_.size() == 0) {
        buildFlatList();
        for (const std::string& address : all_) {
            byNumber_.insert(Common::pair<unsigned short, std::string>(GetDeviceNumber(address), address));
        }
    }
    const auto found = byNumber_.lookup(number);
    return found != byNumber_.end() ? found->second : std::string();
}

void PhysicalDeviceAddressMap::requeryDevice(std::string& address, const ConcreteSCSIDevice& controller,
                                             uint16_t number, uint8_t kind)
{
    Common::list<std::string>& ofKind = listOfKind(kind);
    iterator lastBefore = ofKind.end();
    // lastBefore marks the kind's last address before the requery. After the discovery appends,
    // ++lastBefore is the first added address.
    --lastBefore;
    DiscoverControllerPhysicalDevice(controller.GetDeviceAddress(), number, ofKind);
    // Clearing the flat list makes the next beginAll or findByNumber rebuild it with the added
    // addresses.
    all_.clear();
    // The addresses the requery added are the kind's last. The number index,
    // when made, takes one whose number no other address has as a rebuild
    // would; one that shares a number has the index made afresh.
    if (byNumber_.begin() != byNumber_.end()) {
        for (iterator added = ++lastBefore; added != ofKind.end(); ++added) {
            const unsigned short addedNumber = GetDeviceNumber(*added);
            if (byNumber_.find(addedNumber) != byNumber_.end()) {
                byNumber_.clear();
                break;
            }
            byNumber_.insert(Common::pair<unsigned short, std::string>(addedNumber, *added));
        }
    }
    // When the index was cleared above, this call rebuilds it from the whole flat list.
    address = findByNumber(number);
}

uint8_t PhysicalDeviceAddressMap::GetDeviceKindCode(const std::string& address)
{
    return Core::SysMod::GetDeviceKindCode(address);
}

uint8_t PhysicalDeviceAddressMap::GetParentCSMIPortNumber(const std::string& address)
{
    return Core::SysMod::GetParentCSMIPortNumber(address);
}

std::string PhysicalDeviceAddressMap::GetParentCSMIAddress(const std::string& address)
{
    return Core::SysMod::GetParentCSMIAddress(address);
}

uint8_t PhysicalDeviceAddressMap::GetCSMIPortNumber(const std::string& address)
{
    return Core::SysMod::GetCSMIPortNumber(address);
}

std::string PhysicalDeviceAddressMap::GetProtocolAddressTail(const std::string& address)
{
    return Core::SysMod::GetProtocolAddressTail(address);
}

}  // namespace Core::SysMod
