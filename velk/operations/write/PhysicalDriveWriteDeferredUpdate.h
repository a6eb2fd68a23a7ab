#pragma once
// Queues a firmware update of a physical drive behind an array controller
// for the controller's next start-up: a flash script for the drive built
// from the image in the caller's memory (ATTR_NAME_BUFFER_ADDRESS,
// ATTR_NAME_BUFFER_SIZE), with the WRITE BUFFER mode
// (ATTR_NAME_SCSI_WRITE_BUFFER_MODE, default 7; 239 is refused) and piece
// length (ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, default 32768) of its
// downloads, is written to the controller in 32768-byte pieces (at most
// 255) with WRITE DEFERRED UPDATE, then SET DEFERRED UPDATE STATUS marks
// it pending (2). Performed on demand only.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

class Pyrel;

namespace Operations {

class PhysicalDriveWriteDeferredUpdate : public Schema::VisitorPhysicalDrive,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    // The drive's script (PhysicalDrivePyrel.h).
    class PhysicalDrivePyrel;

    static constexpr uint32_t kPieceSize = 32768;
    static constexpr uint32_t kMaxPieces = 255;

    PhysicalDriveWriteDeferredUpdate();
    ~PhysicalDriveWriteDeferredUpdate() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Writes the script to the drive's controller piece by piece, up to the
    // first failed piece.
    static Core::OperationReturn TransferScript(Schema::PhysicalDrive& drive, const Pyrel& script);
    // Marks the written script pending.
    static Core::OperationReturn QueueUpdate(Schema::PhysicalDrive& drive);
    // ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE up to 131072, 32768 by default.
    static Common::shared_ptr<Core::Capability> GetTransferSizeCapability();

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // Checks the arguments, then builds, writes and queues the script.
    void Run(Schema::PhysicalDrive& drive, Core::OperationReturn& result);
};

}  // namespace Operations
