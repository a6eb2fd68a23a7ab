/*
 * Publishes a logical drive's surface analysis and parity initialisation state from the
 * controller's surface status reply. The reply's length word chooses the layout. The short layout
 * has one status byte for each of drives 0 to 31 and a single percentage for one named drive. The
 * long layout, read through drive-map views, has 16-bit status entries and a percentage byte per
 * drive. PublishSurfaceStatus clears what it may set, skips RAID 0 and failed drives, and decodes
 * the status byte into uncorrected-error and parity values. It then reads three 32-bit per-drive
 * counters through ViewEntry, which checks the view lies inside the reply.
 */
#include <cstdint>
#include <cstring>

#include "velk/commands/DriveMapInstances.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using SurfaceReply = ReadLogicalDriveInfo::SurfaceReply;

// Surface status reply: the status bytes of logical drives 0 to 31 in the
// short layout, and the one logical drive whose parity initialisation
// percentage the short layout carries.
constexpr std::size_t kShortStatusBytes = 1230;
constexpr uint16_t kShortLayoutDrives = 32;
constexpr std::size_t kLongStatusOffset = 1394;
constexpr std::size_t kShortPercentDrive = 1390;
constexpr std::size_t kShortPercent = 1392;
constexpr std::size_t kLongPercentOffset = 1442;

// Bits of a logical drive's status byte.
constexpr unsigned kParityStateBit0 = 0;
constexpr unsigned kParityFailedBit = 1;
constexpr unsigned kParityStateBit2 = 2;
constexpr unsigned kPreviousPassErrorBit = 4;
constexpr unsigned kCurrentPassErrorBit = 5;
constexpr unsigned kParityStateBit7 = 7;

// What the surface status publishes.
const char* const kSurfaceAttributes[] = {
    ATTR_NAME_PARITY_INITIALIZATION_STATUS,     ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE,
    ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME,       ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT,
    ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
};

// RAID levels without parity.
const char* const kMirrorLevels[] = {ATTR_VALUE_RAID_0,  ATTR_VALUE_RAID_1,    ATTR_VALUE_RAID_10,
                                     ATTR_VALUE_RAID_1E, ATTR_VALUE_RAID_1TRX, ATTR_VALUE_RAID_10TRX};

// The entry of logical drive n in a per-drive array of entries `width`
// bytes wide; false when the array has none for it or lies outside the reply.
bool ViewEntry(const DriveMap& view, const SurfaceReply& reply, uint16_t n, std::size_t width, uint32_t& value)
{
    // Entry n takes bytes n*width to (n+1)*width-1 of the view; for example, n=3 with width 4
    // needs a view of at least 16 bytes.
    if (!view.LiesInReply(reply.bytes(), reply.byte_size()) || (n + 1u) * width > view.GetSize()) {
        return false;
    }
    value = 0;
    // value is zeroed first, so a 1- or 2-byte entry leaves its other bytes zero. The copied bytes
    // fill value's first bytes in memory, so the number follows the host's byte order.
    std::memcpy(&value, view.GetBytes() + n * width, width);
    return true;
}

// The drive's status byte: of a 16-bit entry in the long layout its low byte.
bool StatusByte(Schema::LogicalDrive& drive, const SurfaceReply& reply, uint16_t n, uint8_t& status)
{
    // A length up to 1394 means the short layout, where drives 32 and above have no status byte.
    if (ReplyWord(reply, SurfaceStatusFields::kLength) <= kLongStatusOffset) {
        if (n >= kShortLayoutDrives) {
            return false;
        }
        status = ReplyByte(reply, kShortStatusBytes + n);
        return true;
    }
    uint32_t entry = 0;
    if (!ViewEntry(DriveMaps::SurfaceStatusBytesOrWords1230(drive, reply), reply, n, 2, entry)) {
        return false;
    }
    status = static_cast<uint8_t>(entry);
    return true;
}

const char* UncorrectedError(uint8_t status)
{
    // Current and previous pass errors give both passes, current only gives current, previous only
    // gives previous, and neither gives null.
    const bool previous = Bit(status, kPreviousPassErrorBit);
    if (Bit(status, kCurrentPassErrorBit)) {
        return previous ? ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES
                        : ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS;
    }
    return previous ? ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS : nullptr;
}

const char* ParityInitializationStatus(uint8_t status)
{
    // The failed bit wins over every other bit.
    if (Bit(status, kParityFailedBit)) {
        return ATTR_VALUE_PARITY_INITIALIZATION_STATUS_FAILED;
    }
    const bool bit0 = Bit(status, kParityStateBit0);
    const bool bit7 = Bit(status, kParityStateBit7);
    // For example, 0x05 (bits 0 and 2) is completed, 0x84 is in progress, 0x04 is not started,
    // 0x01 is completed and 0x00 is in progress.
    if (Bit(status, kParityStateBit2)) {
        if (bit0) {
            return ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED;
        }
        return bit7 ? ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS
                    : ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED;
    }
    return !bit0 || bit7 ? ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS
                         : ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED;
}

// The parity initialisation percentage: one byte per logical drive in the
// long layout, else the byte of the one drive the short layout names.
void PublishParityPercentage(Schema::LogicalDrive& drive, const SurfaceReply& reply, uint16_t n)
{
    // A length above 1442 means the reply has a percentage byte per drive.
    if (ReplyWord(reply, SurfaceStatusFields::kLength) > kLongPercentOffset) {
        uint32_t percent = 0;
        if (ViewEntry(DriveMaps::SurfaceStatusBytes1442(drive, reply), reply, n, 1, percent)) {
            PublishValue(drive, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, static_cast<unsigned char>(percent));
        }
    } else if (ReplyShort(reply, kShortPercentDrive) == n) {
        PublishValue(drive, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, ReplyByte(reply, kShortPercent));
    }
}

void PublishCounter(Schema::LogicalDrive& drive, const char* name, const DriveMap& view, const SurfaceReply& reply,
                    uint16_t n)
{
    uint32_t value = 0;
    if (ViewEntry(view, reply, n, 4, value)) {
        PublishValue(drive, name, Core::AttributeValue(value));
    }
}

}  // namespace

void ReadLogicalDriveInfo::PublishSurfaceStatus(Schema::LogicalDrive& drive, SurfaceReply surface)
{
    // Each surface attribute is cleared, so a skipped drive or an unreadable entry leaves none
    // from an earlier read.
    for (const char* name : kSurfaceAttributes) {
        drive.RemoveAttribute(name);
    }
    const std::string raid = drive.GetAttributeText(ATTR_NAME_RAID);
    // RAID 0 and failed drives publish nothing here, not even the counters.
    if (raid == ATTR_VALUE_RAID_0 || drive.HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)) {
        return;
    }
    const uint16_t n = drive.GetDriveNumber();
    uint8_t status = 0;
    if (StatusByte(drive, surface, n, status)) {
        PublishValue(drive, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR, UncorrectedError(status));
        bool parity = true;
        for (const char* level : kMirrorLevels) {
            // parity stays true only if the level matches none of the mirror levels.
            parity = parity && raid != level;
        }
        if (parity) {
            const std::string parityStatus = ParityInitializationStatus(status);
            // A percentage is read only for the in-progress case with bit 7 clear, which arises
            // when bits 0, 2 and 7 are all clear.
            if (parityStatus == ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS && !Bit(status, kParityStateBit7)) {
                PublishParityPercentage(drive, surface, n);
            }
            PublishValue(drive, ATTR_NAME_PARITY_INITIALIZATION_STATUS, parityStatus);
        }
    }
    // The counters are published even when no status byte could be read.
    PublishCounter(drive, ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, DriveMaps::SurfaceStatusDWords270(drive, surface),
                   surface, n);
    PublishCounter(drive, ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, DriveMaps::SurfaceStatusDWords398(drive, surface),
                   surface, n);
    PublishCounter(drive, ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED,
                   DriveMaps::SurfaceStatusDWords590(drive, surface), surface, n);
}

}  // namespace Operations
