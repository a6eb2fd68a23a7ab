/*
 * Publishes drive identity attributes through the attribute publisher, each as a text attribute
 * with false as its last argument. The kind table maps a DriveKind to its interface, protocol and
 * media type, and DecimalText renders counts wider than 64 bits.
 */
#include "velk/operations/discover/DriveIdentityText.h"

#include <algorithm>

#include "velk/core/AttributePublisher.h"
#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

struct KindValues {
    DriveKind kind;
    const char* interface;
    const char* protocol;
    const char* mediaType;
};

// One row per DriveKind; a kind without a row publishes nothing, and a duplicated row would
// publish its three attributes twice.
const KindValues kKinds[] = {
    {DriveKind::Nvme, ATTR_VALUE_INTERFACE_NVME, ATTR_VALUE_PROTOCOL_NVME, ATTR_VALUE_MEDIA_TYPE_SSD},
    {DriveKind::SataSsd, ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_MEDIA_TYPE_SSD},
    {DriveKind::SataHdd, ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_MEDIA_TYPE_HDD},
    {DriveKind::SasSsd, ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_SSD},
    {DriveKind::SasHdd, ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_MEDIA_TYPE_HDD},
};

}  // namespace

void PublishDriveText(Core::Device& drive, const std::string& name, const std::string& text)
{
    Core::AttributePublisher::Publish(drive, Common::pair<std::string, Core::AttributeValue>(name, text), false);
}

void PublishDriveKind(Core::Device& drive, DriveKind kind)
{
    // Scans every row without stopping at the first match.
    for (const KindValues& row : kKinds) {
        if (row.kind == kind) {
            PublishDriveText(drive, ATTR_NAME_INTERFACE, row.interface);
            PublishDriveText(drive, ATTR_NAME_PROTOCOL, row.protocol);
            PublishDriveText(drive, ATTR_NAME_MEDIA_TYPE, row.mediaType);
        }
    }
}

void PublishDriveTexts(Core::Device& drive, const std::string& model, const std::string& serial,
                       const std::string& firmware)
{
    PublishDriveText(drive, ATTR_NAME_DRIVE_MODEL, model);
    PublishDriveText(drive, ATTR_NAME_SERIAL_NUMBER, serial);
    PublishDriveText(drive, ATTR_NAME_FIRMWARE_REVISION, firmware);
}

// Builds digits least significant first and then reverses them, so 120 becomes "021" and then
// "120".
std::string DecimalText(unsigned __int128 value)
{
    std::string digits;
    // The do-while emits at least one digit, so zero yields "0" rather than an empty string.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace Operations
