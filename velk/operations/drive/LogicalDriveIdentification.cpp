/*
 * Reads a logical drive's IDENTIFY LOGICAL DRIVE reply and publishes the drive's name and volume
 * unique identifier from it. When that read gives no identifier, the identifier is taken from the
 * device identification page instead. The old identifier is removed first, so the HasAttribute
 * check afterwards reflects only this read. The name text comes from LogicalDriveNameText, and
 * both identifier paths render through IdentifierText.
 */
#include "velk/operations/drive/LogicalDriveIdentification.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/VPDPage83.h"
#include "velk/core/HexText.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// IDENTIFY LOGICAL DRIVE: the 64-byte name at 30, the 16-byte identifier at 102.
constexpr std::size_t kNameField = 30;
constexpr std::size_t kNameWidth = 64;
constexpr std::size_t kIdentifierField = 102;
constexpr std::size_t kIdentifierWidth = 16;

bool Printable(unsigned char byte)
{
    // Only printable ASCII, space through tilde, is copied into the name; any other byte becomes a
    // blank or is dropped.
    return byte >= 0x20 && byte <= 0x7E;
}

// 32 upper-case hexadecimal digits, or empty for an all-zero identifier.
std::string IdentifierText(const uint8_t* identifier)
{
    // An identifier of sixteen zero bytes gives empty text rather than 32 zeros.
    if (std::all_of(identifier, identifier + kIdentifierWidth, [](uint8_t byte) { return byte == 0; })) {
        return std::string();
    }
    // The empty separator gives two digits per byte with nothing between them, so 16 bytes give 32
    // characters.
    return Common::BytesToHexString(identifier, kIdentifierWidth, "");
}

std::string IdentifierFromPage(Schema::LogicalDrive& drive)
{
    VolumeIdentification::Result found{};
    VolumeIdentification inquiry(&found);
    // The cast treats the logical drive as a ConcreteSCSIDevice; a failed send gives empty text,
    // as an all-zero identifier does.
    if (!inquiry.Send(static_cast<ConcreteSCSIDevice&>(drive))) {
        return std::string();
    }
    return IdentifierText(found.identifier);
}

}  // namespace

std::string LogicalDriveNameText(const unsigned char* field, std::size_t width)
{
    std::string text(width, ' ');
    std::size_t kept = width;  // the first dropped position, counted from the end
    // Bytes are dropped only when the field's last byte is zero; otherwise unprintable bytes at
    // the end stay as blanks.
    bool trailing = width > 0 && field[width - 1] == 0;
    // Walks from the end: for 'A',0x01,0,0 the three tail bytes are dropped and the result is "A".
    // For 'A',0x01,'B',0x01 the result is "A B " with a trailing blank.
    for (std::size_t k = width; k-- > 0;) {
        const unsigned char byte = field[k];
        if (Printable(byte)) {
            text[k] = static_cast<char>(byte);
            trailing = false;
        } else if (trailing) {
            kept = k;
        }
    }
    return text.substr(0, kept);
}

void PublishLogicalDriveIdentification(Schema::LogicalDrive& drive)
{
    drive.RemoveAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(drive.GetDriveNumber());
    if (identify.Send(drive)) {
        const auto& reply = identify.GetBuffer();
        // The reply must reach the end of the identifier field, 118 bytes; a shorter reply
        // publishes neither the name nor the identifier.
        if (reply.byte_size() >= kIdentifierField + kIdentifierWidth) {
            PublishValue(drive, ATTR_NAME_LOGICAL_DRIVE_NAME, LogicalDriveNameText(reply.bytes() + kNameField, kNameWidth));
            PublishValue(drive, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, IdentifierText(reply.bytes() + kIdentifierField));
        }
    }
    if (!drive.HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)) {
        PublishValue(drive, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, IdentifierFromPage(drive));
    }
}

}  // namespace Operations
