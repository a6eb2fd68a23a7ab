#pragma once
// What the protocol dispatcher hands to the controller and CSMI paths beside
// the request: which signature the CSMI probes use, and the low-level status
// the path leaves (and, after a CSMI request, the bytes the driver returned;
// after a controller pass-through, the data bytes the device moved).

#include <cstdint>

namespace Core::SysMod {

struct RequestContext {
    explicit RequestContext(bool vendorSignature) : useVendorSignature(vendorSignature) {}

    bool useVendorSignature;      // CSMI probes: the maker's signature instead of the industry one
    uint32_t lowLevelStatus = 0;  // see DeviceControl
    uint32_t bytesReturned = 0;   // of the buffer, by the last CSMI request that reached the driver
    uint32_t dataMoved = 0;       // by the device, of the last controller pass-through the driver took
};

}  // namespace Core::SysMod
