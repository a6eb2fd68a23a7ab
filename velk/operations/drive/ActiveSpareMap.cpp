// The active spares of one logical drive, read from its status.
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandStatus.h"

namespace Operations {

namespace {

using StatusReply = DriveMaps::LogicalDriveStatusReply;

// The drive that spare i replaces: a byte each up to 128 drives, a 16-bit
// word each beyond.
bool ReplacedDrive(const DriveMaps::LogicalDriveStatusBytesOrWords499& entries, std::size_t i, unsigned short& drive)
{
    if (i >= entries.GetBitCount()) {
        return false;
    }
    const unsigned char* bytes = entries.GetBytes();
    drive = entries.IsIndirect() ? static_cast<unsigned short>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : bytes[i];
    return true;
}

// Whether the entries were found inside the reply: the offset field of the
// indirect layout may point anywhere.
bool EntriesInReply(const DriveMaps::LogicalDriveStatusBytesOrWords499& entries, const StatusReply& reply)
{
    if (!entries.IsIndirect()) {
        return true;
    }
    const uint64_t at =
        DriveMapLayout::ReadField(reply.bytes(), reply.byte_size(), entries.GetOffset(), entries.GetOffsetWidth());
    return DriveMapLayout::Inside(reply.byte_size(), static_cast<std::size_t>(at), entries.GetSize());
}

}  // namespace

std::optional<ActiveSparePredicate::ActiveSpareMap> ActiveSparePredicate::BuildActiveSpareMap(
    Common::shared_ptr<Core::Device> logicalDrive, bool& whole)
{
    whole = false;
    auto* drive = dynamic_cast<Schema::LogicalDrive*>(logicalDrive.get());
    if (drive == nullptr) {
        return std::nullopt;
    }
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(drive->GetDriveNumber());
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    BMICDevice& bmic = *drive;
    SendCommandAndPublishStatus(status, bmic, result);
    if (!result.IsSuccess()) {
        return std::nullopt;
    }
    // Not whole either: a status that overran its buffer, as the read at the
    // record's size after a failed size probe does.
    whole = status.GetCommandStatus() != Core::SysMod::CommandStatusDataUnderrun &&
            !ControllerReply::Overran(status, status.GetBuffer(), SenseLogicalDriveStatusTrait::kSizeField);
    ActiveSpareMap spares;
    const StatusReply& reply = status.GetBuffer();
    const DriveMaps::LogicalDriveStatusMap494 active(bmic, reply);
    const DriveMaps::LogicalDriveStatusBytesOrWords499 entries(bmic, reply);
    if (!EntriesInReply(entries, reply)) {
        return spares;
    }
    for (std::size_t i = 0; i < active.GetSize() * 8; ++i) {
        unsigned short replaced = 0;
        if (active.IsBitSet(i) && ReplacedDrive(entries, i, replaced)) {
            spares[static_cast<unsigned short>(i)] = replaced;
        }
    }
    return spares;
}

}  // namespace Operations
