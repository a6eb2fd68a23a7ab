/*
 * Reads a logical drive's group layout in three steps. It finds the array above the drive, sends
 * MIRROR DRIVE PAIR INFO for the drive's number, and pairs each set bit of the array's data drive
 * map with the 16-bit entry at twice that bit's index in the reply.
 */
#include "velk/operations/discover/DriveGroupEntries.h"

#include <string>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/Array.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kUpward = 1;
constexpr std::size_t kEntryWidth = 2;

Common::shared_ptr<Core::Device> FindArray(Schema::LogicalDrive& logicalDrive)
{
    Core::DeviceFinder finder(logicalDrive.GetSharedThis());
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_ARRAY))));
    // Searches from the logical drive in direction kUpward for a device typed as an array; the
    // cast below rejects a result that is not a Schema::Array, including no result at all.
    return finder.Find(kUpward);
}

}  // namespace

std::optional<std::vector<DriveGroupEntry>> ReadDriveGroupEntries(Schema::LogicalDrive& logicalDrive)
{
    const Common::shared_ptr<Core::Device> found = FindArray(logicalDrive);
    const auto* array = dynamic_cast<const Schema::Array*>(found.get());
    if (array == nullptr) {
        return std::nullopt;
    }
    SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> command(logicalDrive.GetDriveNumber());
    BMICDevice& bmic = logicalDrive;
    if (!command.Send(bmic)) {
        return std::nullopt;
    }
    const auto& reply = command.GetBuffer();
    const PhysicalDriveMap& data = array->GetDataDriveMap();
    std::vector<DriveGroupEntry> entries;
    // Bit i stands for device number i, and the map's size counts bytes, so a 2-byte map walks
    // bits 0 to 15.
    for (std::size_t i = 0; i < data.GetSize() * 8; ++i) {
        if (!data.IsBitSet(i)) {
            continue;
        }
        const std::size_t at = kEntryWidth * i;
        // With bit 5 set the entry needs bytes 10 and 11, so an 11-byte reply rejects the whole
        // read rather than returning a partial list.
        if (at + kEntryWidth > reply.byte_size()) {
            return std::nullopt;
        }
        // Low byte first: reply bytes 0x34 then 0x12 give entry 0x1234.
        const uint16_t entry = static_cast<uint16_t>(reply.bytes()[at] | reply.bytes()[at + 1] << 8);
        entries.push_back(DriveGroupEntry{static_cast<uint16_t>(i), entry});
    }
    return entries;
}

}  // namespace Operations
