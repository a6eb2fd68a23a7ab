#include "velk/commands/DriveMap.h"

#include <cstring>

#include "velk/system/BMICDevice.h"

namespace {

constexpr size_t kLegacyLogicalMapSize = 4;
constexpr size_t kLegacyPhysicalMapSize = 16;

bool IsScalarWidth(size_t width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

}  // namespace

namespace DriveMapLayout {

bool Inside(size_t replySize, size_t position, size_t count)
{
    return position <= replySize && count <= replySize - position;
}

uint64_t ReadField(const unsigned char* reply, size_t replySize, size_t position, size_t width)
{
    if (reply == nullptr || width > sizeof(uint64_t) || !Inside(replySize, position, width)) {
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(reply[position + i]) << (8 * i);
    }
    return value;
}

void ZeroInside(unsigned char* reply, size_t replySize, size_t position, size_t count)
{
    if (reply != nullptr && Inside(replySize, position, count)) {
        std::memset(reply + position, 0, count);
    }
}

}  // namespace DriveMapLayout

DriveMap::DriveMap() : DriveMap(0, 0, 0, 0)
{
}

DriveMap::DriveMap(size_t offset, size_t size, uint8_t scalar, uint8_t offsetWidth)
    : bytes(), offset(offset), size(size), scalar(scalar), offsetWidth(offsetWidth)
{
    InitStorage();
}

DriveMap::~DriveMap() = default;
DriveMap::DriveMap(const DriveMap& other) = default;
DriveMap& DriveMap::operator=(const DriveMap& other) = default;

size_t DriveMap::GetBitCount() const
{
    return size * 8;
}

void DriveMap::ClearInReply(unsigned char*, size_t) const
{
}

void DriveMap::InitStorage()
{
    bytes.reset_zero_filled(size);
}

bool DriveMap::FindInReply(const unsigned char* reply, size_t replySize, size_t& position) const
{
    if (reply == nullptr) {
        return false;
    }
    position = offset;
    if (offsetWidth != 0) {
        if (!IsScalarWidth(offsetWidth) || !DriveMapLayout::Inside(replySize, offset, offsetWidth)) {
            return false;
        }
        position = static_cast<size_t>(DriveMapLayout::ReadField(reply, replySize, offset, offsetWidth));
    }
    return DriveMapLayout::Inside(replySize, position, size);
}

bool DriveMap::LiesInReply(const unsigned char* reply, size_t replySize) const
{
    size_t position = 0;
    return FindInReply(reply, replySize, position);
}

void DriveMap::CopyFromBuffer(const unsigned char* reply, size_t replySize)
{
    size_t position = 0;
    if (size == 0 || bytes.byte_size() < size || !FindInReply(reply, replySize, position)) {
        return;
    }
    // A scalar map is one value of its width; other widths are not copied.
    // On this little-endian host the value's bytes are the reply's bytes.
    if (scalar != 0 && !IsScalarWidth(size)) {
        return;
    }
    std::memcpy(bytes.bytes(), reply + position, size);
}

bool DriveMap::CopyToBuffer(unsigned char* record, size_t recordSize, size_t position) const
{
    if (record == nullptr || bytes.byte_size() < size || !DriveMapLayout::Inside(recordSize, position, size)) {
        return false;
    }
    if (scalar != 0 && !IsScalarWidth(size)) {
        return false;
    }
    // On this little-endian host a scalar value's bytes are the record's bytes.
    if (size != 0) {
        std::memcpy(record + position, bytes.bytes(), size);
    }
    return true;
}

DriveMap& DriveMap::Assign(const DriveMap& other)
{
    bytes = other.bytes;
    offset = other.offset;
    size = other.size;
    scalar = other.scalar;
    offsetWidth = other.offsetWidth;
    return *this;
}

bool DriveMap::IsBitSet(size_t index) const
{
    if (index / 8 >= size || bytes.bytes() == nullptr) {
        return false;
    }
    return (bytes.bytes()[index / 8] >> (index % 8) & 1) != 0;
}

void DriveMap::SetBit(size_t index)
{
    if (index / 8 < size && bytes.bytes() != nullptr) {
        bytes.bytes()[index / 8] |= static_cast<unsigned char>(1u << (index % 8));
    }
}

LogicalDriveMap::LogicalDriveMap(BMICDevice& controller)
    : DriveMap(0,
               controller.GetMaxLogicalDrives() <= DriveMapLimits::kLegacyLogicalDrives
                   ? kLegacyLogicalMapSize
                   : (static_cast<size_t>(controller.GetMaxLogicalDrives()) + 7) / 8,
               0, 0)
{
}

PhysicalDriveMap::PhysicalDriveMap(BMICDevice& controller)
    : DriveMap(0,
               controller.GetMaxPhysicalDrives() <= DriveMapLimits::kLegacyPhysicalDrives
                   ? kLegacyPhysicalMapSize
                   : (static_cast<size_t>(controller.GetMaxPhysicalDrives()) + 7) / 8,
               0, 0)
{
}
