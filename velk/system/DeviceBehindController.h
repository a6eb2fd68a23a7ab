#pragma once
// What every address of a device found behind a controller or adapter starts
// from, and the lists discovery files the addresses in.

#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/system/DeviceAddress.h"

#include <string>

namespace Core::SysMod {

using DevicesByKind = Common::map<unsigned short, Common::list<std::string>>;

// An address with the controller's base id and node path (fields 3 and 4);
// every other field empty.
inline DeviceAddress AddressBehind(const DeviceAddress& controller)
{
    DeviceAddress fields;
    fields[FieldBaseId] = controller[FieldBaseId];
    fields[FieldNodePath] = controller[FieldNodePath];
    return fields;
}

// Appends the address to the list of its kind code, creating the list.
inline void FileDevice(DevicesByKind& devicesByKind, unsigned short kindCode, const DeviceAddress& fields)
{
    devicesByKind[kindCode].push_back(FormatDeviceAddress(fields));
}

}  // namespace Core::SysMod
