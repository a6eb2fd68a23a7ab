#pragma once
// What a disk's device property reply (StorageDeviceProperty) gives its
// address: the bus type, the model and the serial number.

#include "velk/system/DeviceAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

// "ATA" (ATA, SATA), "SCSI" (SCSI, SAS), "RAID", "NVME" or "OTHER".
const char* DiskBusTypeName(uint32_t busType);

// The vendor, trimmed and padded with blanks to 8 characters, then the
// product, trimmed; the whole trimmed again.
std::string DiskModelText(const std::string& vendor, const std::string& product);

// The text at a byte offset of a reply: up to its first NUL or the end of
// the reply. Empty for an offset of 0 or one outside the reply.
std::string ReplyTextAt(const uint8_t* reply, std::size_t replySize, uint32_t offset);

// Writes field 22 from the bus type and, when the product and serial number
// offsets both lie inside the reply (1 to replySize - 1), fields 25 (model)
// and 6 (serial number, trimmed).
void ApplyDiskDescriptor(const uint8_t* reply, std::size_t replySize, DeviceAddress& fields);

}  // namespace Core::SysMod
