/*
 * Lists the disk addresses found below one adapter by walking the adapter's device node children
 * with the configuration manager. ScanAdapterDisks finds the adapter's node from the base id in
 * its address. It hands each child that is not an IDE channel to DescribeDisk. For an IDE channel
 * it goes one level further down, but only when MatchesIdeChannel ties that channel to the one
 * named in the adapter's address. Each scan first empties the volume mount-point cache.
 */
#include "velk/system/AdapterDiskScan.h"

#include "velk/system/DeviceAddress.h"
#include "velk/system/DeviceInterfaceList.h"
#include "velk/system/DiskDescription.h"
#include "velk/system/VolumeMountPoints.h"
#include "velk/system/WideText.h"

#include "platform/config_manager.h"

namespace Core::SysMod {

namespace {

constexpr std::size_t MaxBaseIdCharacters = 512;
constexpr std::size_t ChannelPrefixLength = 8;  // "Channel "

// Calls visit(node, id) for each child of the node whose id can be read, in
// the order the configuration manager links them.
template <typename Visit>
void ForEachChild(DEVINST parent, Visit visit)
{
    // The walk stops at the first failing CM_Get_Child or CM_Get_Sibling call. A child whose id
    // cannot be read is skipped, but its later siblings are still visited.
    DEVINST child = 0;
    for (CONFIGRET result = CM_Get_Child(&child, parent, 0); result == CR_SUCCESS;
         result = CM_Get_Sibling(&child, child, 0)) {
        std::string id;
        if (GetDeviceId(child, id)) {
            visit(child, id);
        }
    }
}

}  // namespace

bool MatchesIdeChannel(const std::string& channelLocation, const std::string& channelDeviceId)
{
    // Without this guard, compare with a start position past the string's end would throw
    // std::out_of_range.
    if (channelLocation.size() < ChannelPrefixLength) {
        return false;
    }
    // Example: for id "X&1" the suffix is "1", and a location "Channel 1" matches from index 8. An
    // id with no '&' is compared whole.
    const std::size_t ampersand = channelDeviceId.rfind('&');
    const std::string suffix = ampersand == std::string::npos ? channelDeviceId : channelDeviceId.substr(ampersand + 1);
    return channelLocation.compare(ChannelPrefixLength, std::string::npos, suffix) == 0;
}

DiscoveryCount ScanAdapterDisks(const std::string& adapterAddress, Common::list<std::string>& disks)
{
    disks.clear();
    GetVolumeMountPointCache().clear();

    DeviceAddress fields;
    ParseDeviceAddress(adapterAddress, fields);
    std::u16string baseId = Utf8ToWide(fields[FieldBaseId], MaxBaseIdCharacters);
    DEVINST adapter = 0;
    if (CM_Locate_DevNodeW(&adapter, baseId.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        // When the node is not found, the list is already empty and the count is a default one.
        return DiscoveryCount();
    }
    // The disk interfaces are read once per scan, and every DescribeDisk call below shares them.
    const DiskInterfaces interfaces;
    DiscoveryCount found;
    ForEachChild(adapter, [&](DEVINST child, const std::string& childId) {
        if (childId.find("IDECHANNEL") == std::string::npos) {
            // A child outside any IDE channel is taken as a disk itself.
            found += DescribeDisk(childId, interfaces, disks);
            return;
        }
        // Only the channel the adapter's location names leads to its disks.
        if (MatchesIdeChannel(fields[FieldIdeChannel], childId)) {
            ForEachChild(child, [&](DEVINST, const std::string& diskId) {
                found += DescribeDisk(diskId, interfaces, disks);
            });
        }
    });
    return found;
}

}  // namespace Core::SysMod
