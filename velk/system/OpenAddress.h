#pragma once
// What every request entry does first with the address it is given.

#include "velk/core/Conversions.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/NodeHandle.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Parses the address and opens its node for reading and writing.
inline void OpenAddress(const std::string& address, DeviceAddress& fields, NodeHandle& node)
{
    ParseDeviceAddress(address, fields);
    OpenNode(fields, false, node);
}

// The protocol number of field 20.
inline uint16_t ProtocolNumber(const DeviceAddress& fields)
{
    unsigned short protocol = 0;
    Common::StringToUInt16(protocol, fields[FieldProtocol]);
    return protocol;
}

}  // namespace Core::SysMod
