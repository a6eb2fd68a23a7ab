#pragma once
// Reads a logical drive into its attributes in both passes of every
// re-enumeration. The top-down pass reads the drive's configuration, status,
// erase progress and the controller's surface status and hands them to the
// publishers below; the bottom-up pass decides what needs the other logical
// drives read first (the drive's type and split-mirror role).

#include <cstdint>
#include <string>

#include "velk/commands/ControllerRecords.h"
#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class ReadLogicalDriveInfo : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    ReadLogicalDriveInfo();
    ~ReadLogicalDriveInfo() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;
    std::string GetName() const override;
    int GetKind() const override;

    using ConfigReply = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;
    using StatusReply = Common::copy_ptr<_LOGICAL_DRIVE_STATUS>;
    using SurfaceReply = Common::copy_ptr<_SURFACE_STATUS>;

    static void PublishConfigurationInfo(Schema::LogicalDrive& drive, ConfigReply config);
    static void PublishCacheInfo(Schema::LogicalDrive& drive, ConfigReply config);
    static void PublishGeometry(Schema::LogicalDrive& drive, ConfigReply config);
    static void PublishSpareStatus(Schema::LogicalDrive& drive, StatusReply status);
    static void PublishStatusInfo(Schema::LogicalDrive& drive, StatusReply status);
    // Marks the physical drives of the rebuild map that are being rebuilt.
    static void PublishMemberDriveRebuildStatus(Common::shared_ptr<Core::Device> controller, uint16_t driveNumber,
                                                Common::copy_ptr<unsigned char> rebuildMap);
    static void PublishLogicalDriveType(Schema::LogicalDrive& drive);
    static void PublishFullStripeSize(Schema::LogicalDrive& drive, ConfigReply config);
    static void PublishSurfaceStatus(Schema::LogicalDrive& drive, SurfaceReply surface);
};

}  // namespace Operations
