// Addresses of devices behind a controller made without asking the
// controller: logical drives by number, and placeholders for devices that
// cannot be reached.
#include "velk/system/ControllerDeviceDiscovery.h"

#include "velk/core/Conversions.h"
#include "velk/system/DeviceBehindController.h"

namespace Core::SysMod {

int MakeBMICLogicalDriveAddress(const std::string& controllerAddress, unsigned short number,
                                Common::map<unsigned short, std::string>& logicalDrives)
{
    // An existing entry for the number is left as it is, so calling twice with the same number
    // adds one address.
    if (logicalDrives.find(number) != logicalDrives.end()) {
        return 0;
    }
    DeviceAddress controller;
    ParseDeviceAddress(controllerAddress, controller);
    // The new address starts from the controller's base id and node path, so transports open the
    // controller's node to reach the logical drive.
    DeviceAddress fields = AddressBehind(controller);
    fields[FieldProtocol] = controller[FieldProtocol];
    fields[FieldProtocolAddress] = "BMIC:" + Common::UShortToString(number);
    // The controller's protocol address becomes the parent; for example, number 3 gives protocol
    // address "BMIC:3" and device number "3".
    fields[FieldParentProtocolAddress] = controller[FieldProtocolAddress];
    fields[FieldKind] = "LOCAL_LOGICAL_DRIVE";
    fields[FieldDeviceNumber] = Common::UShortToString(number);
    logicalDrives.insert({number, FormatDeviceAddress(fields)});
    return 1;
}

bool MakeControllerDeviceAddress(const std::string& controllerAddress, unsigned short number,
                                 Common::list<std::string>& addresses)
{
    DeviceAddress controller;
    ParseDeviceAddress(controllerAddress, controller);
    // The kind is compared exactly, and only an array controller gets a placeholder.
    if (controller[FieldKind] != "ARRAY_CONTROLLER") {
        return false;
    }
    DeviceAddress fields = AddressBehind(controller);
    fields[FieldDeviceNumber] = Common::UShortToString(number);
    // ProtocolNone with a bare "CISS:" marks a device that no transport path leads to.
    fields[FieldProtocol] = Common::UShortToString(ProtocolNone);
    fields[FieldProtocolAddress] = "CISS:";
    addresses.push_back(FormatDeviceAddress(fields));
    return true;
}

}  // namespace Core::SysMod
