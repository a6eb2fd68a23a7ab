#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/CopyPtr.h"

class BMICDevice;

// A field of a controller reply that lists drives: a bitmap in which bit n
// (bit n mod 8 of byte n / 8, least significant bit first) stands for drive
// number n, or an array of one value per drive. The map owns a copy of its
// bytes. Where the field lies in a reply is fixed at construction: at a
// position of the reply (direct layout), or at the position held in an
// offset field of the reply (indirect layout).
class DriveMap {
public:
    DriveMap();
    virtual ~DriveMap();
    DriveMap(const DriveMap& other);
    DriveMap& operator=(const DriveMap& other);

    // Entries of the map: bits of a bitmap, values of an array.
    virtual size_t GetBitCount() const;
    // Zeroes the parts of a reply that must not go back to the controller
    // when the reply is written back; nothing for a plain map.
    virtual void ClearInReply(unsigned char* reply, size_t replySize) const;

    // Replaces the bytes by size zero bytes.
    void InitStorage();
    // Fills the bytes from a reply of replySize bytes. Nothing is copied when
    // the bytes, or in the indirect layout the offset field, do not lie
    // inside the reply: the map then keeps what it held.
    void CopyFromBuffer(const unsigned char* reply, size_t replySize);

    // Writes the bytes into a record of recordSize bytes at position: one by
    // one, or for a scalar map as one value of its width. Nothing is written,
    // and false returned, when they would not lie inside the record.
    bool CopyToBuffer(unsigned char* record, size_t recordSize, size_t position) const;

    // Becomes an independent copy of other: its bytes, place and layout.
    DriveMap& Assign(const DriveMap& other);

    // Whether the bytes, and in the indirect layout the offset field that
    // places them, lie inside a reply of replySize bytes.
    bool LiesInReply(const unsigned char* reply, size_t replySize) const;

    // A bit at or beyond 8 x size reads as clear and is never written.
    bool IsBitSet(size_t index) const;
    void SetBit(size_t index);

    unsigned char* GetBytes() const { return bytes.bytes(); }
    size_t GetSize() const { return size; }
    size_t GetOffset() const { return offset; }
    bool IsScalar() const { return scalar != 0; }
    uint8_t GetOffsetWidth() const { return offsetWidth; }
    bool IsIndirect() const { return offsetWidth != 0; }

protected:
    // A map of size zero bytes placed at offset.
    DriveMap(size_t offset, size_t size, uint8_t scalar, uint8_t offsetWidth);

    // Where the bytes lie in a reply; false when they, or the offset field
    // that places them, do not lie inside it.
    bool FindInReply(const unsigned char* reply, size_t replySize, size_t& position) const;

    Common::copy_ptr<unsigned char> bytes;
    size_t offset;        // direct: the bytes' position; indirect: the offset field's position
    size_t size;          // bytes of the map
    uint8_t scalar;       // a map of 1, 2, 4 or 8 bytes is copied as one value
    uint8_t offsetWidth;  // 0 direct; 1, 2, 4 or 8: width of the offset field
};

// The logical drives of a controller: 4 bytes up to 32 logical drives, else
// one bit per logical drive the controller supports.
class LogicalDriveMap : public DriveMap {
public:
    explicit LogicalDriveMap(BMICDevice& controller);
};

// The physical drives of a controller: 16 bytes up to 128 physical drives,
// else one bit per physical drive the controller supports.
class PhysicalDriveMap : public DriveMap {
public:
    explicit PhysicalDriveMap(BMICDevice& controller);
};

// Controllers within these limits keep fixed-size maps at fixed places.
namespace DriveMapLimits {
constexpr uint16_t kLegacyPhysicalDrives = 128;
constexpr uint16_t kLegacyLogicalDrives = 32;
}  // namespace DriveMapLimits

// Helpers of the reply-bound maps.
namespace DriveMapLayout {

// The unsigned little-endian value of width bytes at position; 0 when the
// field does not lie inside the reply.
uint64_t ReadField(const unsigned char* reply, size_t replySize, size_t position, size_t width);
// Zeroes count bytes at position when they lie inside the reply.
void ZeroInside(unsigned char* reply, size_t replySize, size_t position, size_t count);
// True when count bytes at position lie inside a reply of replySize bytes.
bool Inside(size_t replySize, size_t position, size_t count);

}  // namespace DriveMapLayout
