#pragma once
// What an external array controller's identify data and device
// identification page say about it, published on the fresh device.

#include "velk/core/CopyPtr.h"

class SCSIDevice;

namespace Core {
class Device;
}

namespace Operations {

// Vendor, product, firmware revision, port, world-wide id and active port
// from the controller's 2560-byte identify-physical-drive reply.
void PublishExternalControllerIdentify(Core::Device& external, const Common::copy_ptr<unsigned char>& identify);

// The enclosure and management addresses of the device identification page,
// read with one send to the external controller; a failed read publishes
// neither.
void PublishExternalControllerAddresses(Core::Device& external, SCSIDevice& scsi);

}  // namespace Operations
