/*
 * Picks a disk's unique identifier from two reply formats. One is the StorageDeviceIdProperty
 * identifier list, walked by WalkIdentifiers, which checks its bounds before each read. The other
 * is the SCSI device identification page, walked by its own descriptor loop. Both give upper-case
 * hex through BytesToHexString, except a SCSI name string, which is returned as text.
 */
#include "velk/system/DiskIdentifiers.h"

#include "velk/core/HexText.h"

#include "platform/storage_query.h"

#include <cstring>

namespace Core::SysMod {

namespace {

constexpr std::size_t CountOffset = offsetof(STORAGE_DEVICE_ID_DESCRIPTOR, NumberOfIdentifiers);
constexpr std::size_t FirstIdentifierOffset = offsetof(STORAGE_DEVICE_ID_DESCRIPTOR, Identifiers);
constexpr std::size_t IdentifierHeaderSize = offsetof(STORAGE_IDENTIFIER, Identifier);

uint32_t Read32(const uint8_t* data)
{
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

uint16_t Read16(const uint8_t* data)
{
    uint16_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// One identifier of the reply, read only when all of it lies inside.
struct Identifier {
    uint32_t type = 0;
    uint32_t association = 0;
    uint16_t nextOffset = 0;
    const uint8_t* bytes = nullptr;
    uint16_t size = 0;
};

// Calls visit(identifier) for each identifier in reply order until visit
// answers false or the walk reaches one of its bounds.
template <typename Visit>
void WalkIdentifiers(const uint8_t* reply, std::size_t replySize, Visit visit)
{
    if (reply == nullptr || replySize < FirstIdentifierOffset) {
        return;
    }
    const uint32_t count = Read32(reply + CountOffset);
    std::size_t offset = FirstIdentifierOffset;
    for (uint32_t index = 0; index < count; ++index) {
        // The first test keeps the subtraction from wrapping after a next offset has jumped past
        // the end; together the two tests require the whole header to lie inside the reply.
        if (offset > replySize || replySize - offset < IdentifierHeaderSize) {
            return;
        }
        const uint8_t* header = reply + offset;
        Identifier identifier;
        identifier.type = Read32(header + offsetof(STORAGE_IDENTIFIER, Type));
        identifier.size = Read16(header + offsetof(STORAGE_IDENTIFIER, IdentifierSize));
        identifier.nextOffset = Read16(header + offsetof(STORAGE_IDENTIFIER, NextOffset));
        identifier.association = Read32(header + offsetof(STORAGE_IDENTIFIER, Association));
        identifier.bytes = header + IdentifierHeaderSize;
        // The identifier's bytes must fit in what remains after its header, or the walk ends
        // without visiting it.
        if (replySize - offset - IdentifierHeaderSize < identifier.size) {
            return;
        }
        // A next offset of 0 would visit the same identifier again, so it ends the walk.
        if (!visit(identifier) || identifier.nextOffset == 0) {
            return;
        }
        offset += identifier.nextOffset;
    }
}

std::string Hex(const uint8_t* bytes, std::size_t count)
{
    return Common::BytesToHexString(bytes, count, "");
}

}  // namespace

std::string PickDiskIdentifier(const uint8_t* reply, std::size_t replySize)
{
    std::string picked;
    WalkIdentifiers(reply, replySize, [&picked](const Identifier& identifier) {
        // Each NAA match overwrites the pick, and a port-associated one ends the walk, so a device
        // NAA followed by a port NAA returns the port one.
        if (identifier.type == StorageIdTypeFCPHName && (identifier.size == 8 || identifier.size == 16)) {
            picked = Hex(identifier.bytes, identifier.size);
            return identifier.association != StorageIdAssocPort;
        }
        return true;
    });
    // The list is walked a second time only when it has no NAA at all, and that walk takes
    // whichever SCSI name string or EUI-64 comes first.
    if (!picked.empty()) {
        return picked;
    }
    WalkIdentifiers(reply, replySize, [&picked](const Identifier& identifier) {
        if (identifier.type == StorageIdTypeScsiNameString) {
            const auto* text = reinterpret_cast<const char*>(identifier.bytes);
            // strnlen bounds the text by the identifier size, for a name that has no NUL.
            picked.assign(text, strnlen(text, identifier.size));
            return false;
        }
        if (identifier.type == StorageIdTypeEUI64) {
            picked = Hex(identifier.bytes, identifier.size);
            return false;
        }
        return true;
    });
    return picked;
}

std::string PickPageIdentifier(const uint8_t* page, std::size_t dataLength)
{
    constexpr std::size_t PageHeaderSize = 4;
    constexpr std::size_t DescriptorHeaderSize = 4;
    constexpr uint8_t LogicalUnitNaa = 0x03;  // no PIV, logical-unit association, NAA designator
    if (page == nullptr || dataLength < PageHeaderSize) {
        return std::string();
    }
    // Bytes 2 and 3 hold the page length, big-endian, which counts the bytes after the 4-byte
    // header.
    const std::size_t pageLength = (static_cast<std::size_t>(page[2]) << 8) | page[3];
    if (pageLength >= dataLength - PageHeaderSize) {
        return std::string();
    }
    // E.g. a page length of 16 gives an end of 20; each descriptor is a 4-byte header plus the
    // length in its byte 3, and the loop stops at any descriptor that would pass the end.
    const std::size_t end = PageHeaderSize + pageLength;
    std::size_t offset = PageHeaderSize;
    while (end - offset >= DescriptorHeaderSize) {
        const uint8_t* descriptor = page + offset;
        const std::size_t length = descriptor[3];
        if (end - offset - DescriptorHeaderSize < length) {
            break;
        }
        // Byte 1 is compared whole, so the designator type must be NAA and the association the
        // logical unit, with PIV clear.
        if (descriptor[1] == LogicalUnitNaa) {
            return Hex(descriptor + DescriptorHeaderSize, length);
        }
        offset += DescriptorHeaderSize + length;
    }
    return std::string();
}

}  // namespace Core::SysMod
