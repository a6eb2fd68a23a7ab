// The data-drive scan of the array information read.
#include <numeric>

#include "velk/core/CopyPtr.h"
#include "velk/operations/controller/ArrayReadSupport.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/Array.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Identify-physical-drive fields.
constexpr std::size_t kBlockSize = 2;         // 16-bit, bytes per block
constexpr std::size_t kBlocks = 4;            // 32-bit; 0xFFFFFFFF: see kWideBlocks
constexpr std::size_t kReservedBlocks = 8;    // 32-bit, the controller's reserved area
constexpr std::size_t kUsableByte = 103;      // bit 0: the drive can be used
constexpr std::size_t kWideBlocks = 122;      // 64-bit, beyond 2 TiB
constexpr std::size_t kEraseByte = 1222;      // bit 4: the drive is running an erase
constexpr std::size_t kPhysicalBlockExponent = 1795;  // blocks per physical block, as a power of two

constexpr uint32_t kNeedsWideField = 0xFFFFFFFFu;
constexpr uint64_t kDefaultAlignment = 512;
constexpr unsigned kValueBits = 32;

struct DriveRead {
    Common::copy_ptr<unsigned char> identify;
    bool usable = false;
};

uint32_t Field(const Common::copy_ptr<unsigned char>& identify, std::size_t offset, std::size_t width)
{
    return ReplyField(identify.bytes(), identify.byte_size(), offset, width);
}

// Reads one drive's identify data through the array; a drive running an
// erase sets erasing whether or not it is usable.
DriveRead ReadDrive(Schema::Array& array, uint16_t number, bool& erasing)
{
    DriveRead read;
    const bool sent =
        Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(array.GetSharedThis(), array, number, read.identify)
            .IsSuccess();
    read.usable = sent && (Field(read.identify, kUsableByte, 1) & 0x01) != 0;
    if ((Field(read.identify, kEraseByte, 1) & 0x10) != 0) {
        erasing = true;
    }
    return read;
}

uint64_t DriveBlocks(const Common::copy_ptr<unsigned char>& identify, bool beyond2TiB)
{
    const uint32_t blocks = Field(identify, kBlocks, 4);
    if (!beyond2TiB || blocks != kNeedsWideField) {
        return blocks;
    }
    return static_cast<uint64_t>(Field(identify, kWideBlocks + 4, 4)) << kValueBits | Field(identify, kWideBlocks, 4);
}

// The drive's physical block in bytes; an exponent that would push the
// block size out of 32 bits gives 0.
uint64_t PhysicalBlockSize(const Common::copy_ptr<unsigned char>& identify)
{
    const uint32_t exponent = Field(identify, kPhysicalBlockExponent, 1);
    if (exponent >= kValueBits) {
        return 0;
    }
    return static_cast<uint64_t>(Field(identify, kBlockSize, 2)) << exponent;
}

uint64_t AtLeastOne(uint64_t value)
{
    return value == 0 ? 1 : value;
}

}  // namespace

bool ReadArrayInfo::ReadDataDrives(Schema::Array& array, bool& erasing)
{
    const Common::shared_ptr<Core::Device> controller = FindArrayController(array);
    const bool beyond2TiB = IsControllerFlagTrue(controller, ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED);

    uint64_t smallest = ~uint64_t{0};
    uint64_t reserved = 0;
    uint64_t blockSize = 0;
    uint64_t alignment = kDefaultAlignment;
    std::string interface;
    std::string recording;
    bool allOk = true;

    const PhysicalDriveMap& data = array.GetDataDriveMap();
    for (std::size_t n = 0; n < data.GetSize() * 8 && allOk; ++n) {
        if (!data.IsBitSet(n)) {
            continue;
        }
        const DriveRead read = ReadDrive(array, static_cast<uint16_t>(n), erasing);
        allOk = read.usable;
        const uint64_t blocks = DriveBlocks(read.identify, beyond2TiB);
        if (allOk) {
            if (blocks < smallest) {
                smallest = blocks;
                reserved = Field(read.identify, kReservedBlocks, 4);
                blockSize = Field(read.identify, kBlockSize, 2);
            }
            alignment = std::lcm(AtLeastOne(PhysicalBlockSize(read.identify)), AtLeastOne(blockSize));
        } else {
            smallest = 0;
            reserved = 0;
            blockSize = 0;
            alignment = kDefaultAlignment;
        }
        interface = Schema::PhysicalDrive::InterfaceText(read.identify);
        recording = Schema::PhysicalDrive::SmrSupportText(read.identify);
    }

    // A drive that is not usable says little of the others: the interface
    // and recording support come from the first usable drive, if any.
    if (!allOk) {
        for (std::size_t n = 0; n < data.GetSize() * 8; ++n) {
            if (!data.IsBitSet(n)) {
                continue;
            }
            const DriveRead read = ReadDrive(array, static_cast<uint16_t>(n), erasing);
            if ((Field(read.identify, kUsableByte, 1) & 0x01) != 0) {
                interface = Schema::PhysicalDrive::InterfaceText(read.identify);
                recording = Schema::PhysicalDrive::SmrSupportText(read.identify);
                break;
            }
        }
    }

    PublishArrayNumber(array, ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, smallest);
    PublishArrayNumber(array, ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE, reserved);
    PublishArrayNumber(array, ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, blockSize);
    PublishArrayText(array, ATTR_NAME_INTERFACE, interface);
    PublishArrayText(array, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, recording);
    PublishArrayNumber(array, ATTR_NAME_ALIGNMENT_SIZE, alignment);
    if (IsControllerFlagTrue(controller, ATTR_NAME_IO_BYPASS_SUPPORTED)) {
        PublishArrayText(array, ATTR_NAME_ACCELERATION_MODE,
                         array.IsAcceleratedIoPath() != 0 ? ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH
                                                          : ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT);
    }
    return allOk;
}

}  // namespace Operations
