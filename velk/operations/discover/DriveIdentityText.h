#pragma once
// What the identity reads of drives outside the RAID controllers publish
// alike: the interface, protocol and media type of a kind of drive, the
// model, serial number and firmware revision texts, and block counts in
// decimal. Empty texts are not stored.

#include <string>

namespace Core {
class Device;
}

namespace Operations {

enum class DriveKind { Nvme, SataSsd, SataHdd, SasSsd, SasHdd };

// ATTR_NAME_INTERFACE, ATTR_NAME_PROTOCOL and ATTR_NAME_MEDIA_TYPE, in that order.
void PublishDriveKind(Core::Device& drive, DriveKind kind);
// ATTR_NAME_DRIVE_MODEL, ATTR_NAME_SERIAL_NUMBER and ATTR_NAME_FIRMWARE_REVISION.
void PublishDriveTexts(Core::Device& drive, const std::string& model, const std::string& serial,
                       const std::string& firmware);
// One attribute; nothing when the text is empty.
void PublishDriveText(Core::Device& drive, const std::string& name, const std::string& text);
// The decimal digits of a count that may pass 64 bits.
std::string DecimalText(unsigned __int128 value);

}  // namespace Operations
