#pragma once
// The unique identifier of a disk (field 18 of its address), picked from the
// identifiers the disk reports.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

// From a StorageDeviceIdProperty reply of `replySize` bytes: the last NAA
// identifier of 8 or 16 bytes up to and including the first one associated
// with a port, as upper-case hex; without one, the first SCSI name string (as
// its text) or EUI-64 (as hex). The walk stops at a next offset of 0, at an
// identifier that does not lie wholly inside the reply, or after the count
// the reply gives. Empty when nothing fits.
std::string PickDiskIdentifier(const uint8_t* reply, std::size_t replySize);

// From a device identification page read into a buffer of `dataLength`
// bytes: the first NAA designator associated with the logical unit, as
// upper-case hex. Empty when there is none or the page does not fit the
// buffer.
std::string PickPageIdentifier(const uint8_t* page, std::size_t dataLength);

}  // namespace Core::SysMod
