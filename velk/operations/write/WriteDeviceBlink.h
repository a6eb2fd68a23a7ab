#pragma once
// Blinks the identification LEDs of the physical drives that belong to a
// device (a RAID controller, array, logical drive, drive cage, storage
// enclosure or single drive) for a given time, through the controller's
// maintenance record. Arguments: ATTR_NAME_BLINK_INTERVAL (seconds, 0 stops
// the blink) and the flag ATTR_NAME_CONCATENATE (add to or take from the
// drives already blinking instead of replacing them). Performed on demand only.

#include <string>

#include "velk/commands/DriveMap.h"
#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/List.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

class WriteDeviceBlink : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorDriveCage,
                         public Schema::VisitorLogicalDrive,
                         public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorStorageEnclosure,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    using DeviceList = Common::list<Common::shared_ptr<Core::Device>>;

    WriteDeviceBlink();
    ~WriteDeviceBlink() override;

    using Core::DeviceOperation::visit;
    // Each visit turns its device into a map of drive device numbers and
    // answers what BlinkDrives answers for it.
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::Array& array) override;
    Core::OperationReturn visit(Schema::DriveCage& cage) override;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;

    // The interval (0 to 86400 seconds, default 0) and the concatenate flag.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Every port below the controller, depth-first.
    static DeviceList FindControllerPorts(Common::shared_ptr<Core::Device> controller);

    // Copies the requested drives into target, leaving out, on a mixed-mode
    // controller without HBA-mode LED support, the drives found below it that
    // hang on an HBA-mode port.
    static void ExcludeHbaPortDrives(Common::shared_ptr<Core::Device> device, const PhysicalDriveMap& requested,
                                     PhysicalDriveMap& target);

    // Reads the maintenance record, sets the control word and the blink bits
    // of the map's drives (replacing or adding to, or with interval 0 taking
    // from, the drives blinking) and writes the record back. A record whose
    // per-drive arrays do not lie inside it ends as ATTR_VALUE_STATUS_FAILURE
    // without a write.
    Core::OperationReturn BlinkDrives(Core::OperationReturn& result, BMICDevice& route, const PhysicalDriveMap& map);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // Blinks the requested drives that ExcludeHbaPortDrives keeps for device.
    Core::OperationReturn BlinkOffHbaPorts(Common::shared_ptr<Core::Device> device, BMICDevice& route,
                                           const PhysicalDriveMap& requested);
};

}  // namespace Operations
