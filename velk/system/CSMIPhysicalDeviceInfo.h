#pragma once
// A device found behind a CSMI adapter, as the phy and expander walk records
// it, and the walk's record map, keyed by SAS address.

#include "velk/core/Map.h"

#include <cstdint>

namespace Core::SysMod {

#pragma pack(push, 1)
struct CSMIPhysicalDeviceInfo {
    // The attached device type (0x10 end device, 0x20 or 0x30 expander); an
    // enclosure processor's is its peripheral device type 0x0D OR 0x10.
    uint8_t bDeviceFlags;
    uint8_t bPhyIdentifier;         // the adapter phy that reaches the device
    uint8_t bSASAddress[8];
    uint8_t bParentPhyIdentifier;   // 0 when attached directly
    uint8_t bParentSASAddress[8];   // the expander that reaches the device; 0 when attached directly
    uint8_t bPhyIndex;              // the adapter or expander phy on which the device was found
};
#pragma pack(pop)

static_assert(sizeof(CSMIPhysicalDeviceInfo) == 20);

// By the SAS address's 8 bytes read as a little-endian number.
using CSMIPhysicalDeviceMap = Common::map<unsigned long long, CSMIPhysicalDeviceInfo>;

inline unsigned long long CSMIDeviceKey(const uint8_t* sasAddress)
{
    unsigned long long key = 0;
    for (int i = 7; i >= 0; --i) {
        key = key << 8 | sasAddress[i];
    }
    return key;
}

}  // namespace Core::SysMod
