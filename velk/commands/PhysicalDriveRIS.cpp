/*
 * Reads a drive's on-disk area, located by fields of the controller's identify-physical-drive
 * reply, and checks its header and CRC to decide validity. The constructor does all reading; the
 * accessors only look at the bytes actually read, giving zero or empty text past them. Drive box
 * and bay come from a table entry chosen by the area's first byte.
 */
#include "velk/commands/PhysicalDriveRIS.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "velk/commands/ReplyFields.h"
#include "velk/commands/SCSIRead.h"
#include "velk/core/Conversions.h"
#include "velk/operations/FindParentController.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kBlocksPerLongRead = 8;
// Blocks from 2^32 up need READ(16), since READ(10) carries a 32-bit block address.
constexpr uint64_t kRead10Limit = 1ull << 32;

// Identify-physical-drive fields naming the area.
constexpr std::size_t kStartBlockField = 130;
constexpr std::size_t kBlockCountField = 138;

// Area layout.
constexpr std::size_t kCrcField = 4;
constexpr std::size_t kSignatureField = 8;
constexpr char kSignature[] = "XQSA_RIS";
constexpr std::size_t kVersionField = 16;
constexpr std::size_t kLengthField = 24;
constexpr std::size_t kHeaderSize = 28;
constexpr uint16_t kLowestVersion = 9;
constexpr uint16_t kHighestVersion = 259;
constexpr std::size_t kSerialNumberField = 4192;
constexpr std::size_t kSerialNumberWidth = 16;
constexpr std::size_t kDriveTableBox = 16437;
constexpr std::size_t kDriveTableBay = 16438;
constexpr std::size_t kDriveTableEntrySize = 28;

uint64_t LittleEndian(const Common::copy_ptr<unsigned char>& data, std::size_t offset, std::size_t width)
{
    return ReadLittleEndianField(data.bytes(), data.byte_size(), offset, width);
}

uint32_t BigEndian(const uint8_t* data, std::size_t width)
{
    return static_cast<uint32_t>(ReadBigEndianField(data, width));
}

}  // namespace

PhysicalDriveRIS::PhysicalDriveRIS(Schema::PhysicalDrive& drive)
    : valid_(false),
      driveIndex_(0),
      driveHandle_(drive.GetSharedThis()),
      drive_(&drive),
      controllerHandle_(Operations::FindParentController(driveHandle_)),
      identify_(Common::copy_ptr<unsigned char>::ZeroFilled(Schema::PhysicalDrive::kIdentifySize)),
      bytesRead_(0)
{
    Read();
}

PhysicalDriveRIS::~PhysicalDriveRIS() = default;

void PhysicalDriveRIS::Read()
{
    // An identify refused or cut short leaves zeros: no area is read and the
    // area is invalid.
    Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controllerHandle_, *drive_, drive_->GetDeviceNumber(),
                                                     identify_);
    ReadSectors();
    valid_ = false;
    if (bytesRead_ < kHeaderSize) {
        return;
    }
    const uint8_t* area = data_.data();
    const uint16_t version = static_cast<uint16_t>(BigEndian(area + kVersionField, 2));
    const uint32_t length = BigEndian(area + kLengthField, 4);
    // sizeof counts the terminator, so exactly the 8 signature characters are compared; the
    // version must lie in 9 to 259, and the stated length must cover the header and stay within
    // the bytes read.
    if (std::memcmp(area + kSignatureField, kSignature, sizeof kSignature - 1) != 0 || version < kLowestVersion ||
        version > kHighestVersion || length < kHeaderSize || length > bytesRead_) {
        return;
    }
    // CRC-32 from the signature to the stated end, so a length of 4096 covers 4088 bytes, compared
    // with the big-endian value stored at offset 4.
    const uLong crc = crc32(0L, area + kSignatureField, static_cast<uInt>(length - kSignatureField));
    valid_ = crc == BigEndian(area + kCrcField, 4);
}

void PhysicalDriveRIS::ReadSectors()
{
    const uint32_t count = static_cast<uint32_t>(LittleEndian(identify_, kBlockCountField, 4));
    // The 8-byte start block is read only when the 4-byte count is non-zero; a count of 0 reads
    // nothing and leaves the area empty.
    uint64_t lba = count != 0 ? LittleEndian(identify_, kStartBlockField, 8) : 0;
    // Too large a count reads nothing: data_ stays empty and bytesRead_ stays 0, so the area is
    // invalid.
    if (count > kMaxBlocks) {
        return;
    }
    data_.assign(static_cast<std::size_t>(count) * kBlockSize, 0);
    // Eight blocks per read only when they divide the count: a count of 24 takes three reads of
    // 4096 bytes, a count of 20 takes twenty reads of 512.
    const uint32_t blocksPerRead = count % kBlocksPerLongRead == 0 ? kBlocksPerLongRead : 1;
    const uint32_t bytesPerRead = blocksPerRead * kBlockSize;
    for (uint32_t done = 0; done < count; done += blocksPerRead) {
        uint8_t* into = data_.data() + bytesRead_;
        bool read = false;
        if (lba < kRead10Limit) {
            SCSIRead10 command(static_cast<uint32_t>(lba), into, bytesPerRead);
            command.SetCacheLookupDisabled(true);
            command.SetCacheStoreDisabled(true);
            read = command.Send(*drive_);
        } else {
            SCSIRead16 command(lba, into, bytesPerRead, kBlockSize);
            command.SetCacheLookupDisabled(true);
            command.SetCacheStoreDisabled(true);
            read = command.Send(*drive_);
        }
        if (!read) {
            // The first failed read ends the loop; bytesRead_ counts only reads that succeeded,
            // and the rest of data_ stays zero.
            break;
        }
        lba += blocksPerRead;
        bytesRead_ += bytesPerRead;
    }
    // The area's first byte selects this drive's entry in the drive table; it is 0 when nothing
    // was allocated.
    driveIndex_ = data_.empty() ? 0 : data_[0];
}

bool PhysicalDriveRIS::IsValid() const
{
    return valid_;
}

uint8_t PhysicalDriveRIS::ByteAt(std::size_t offset) const
{
    return offset < bytesRead_ ? data_[offset] : 0;
}

std::string PhysicalDriveRIS::GetCreatingControllerSerialNumber() const
{
    if (bytesRead_ <= kSerialNumberField) {
        return std::string();
    }
    // A partial read clips the serial number: with 4200 bytes read, only 8 characters are taken.
    const std::size_t width = std::min(kSerialNumberWidth, bytesRead_ - kSerialNumberField);
    return Common::FieldToString(reinterpret_cast<const char*>(data_.data() + kSerialNumberField), width);
}

uint8_t PhysicalDriveRIS::GetCreatingControllerDriveBox() const
{
    // Entries are 28 bytes apart, so index 2 puts the box at byte 16493 and the bay at the byte
    // after it.
    return ByteAt(kDriveTableBox + kDriveTableEntrySize * driveIndex_);
}

uint8_t PhysicalDriveRIS::GetCreatingControllerDriveBay() const
{
    return ByteAt(kDriveTableBay + kDriveTableEntrySize * driveIndex_);
}
