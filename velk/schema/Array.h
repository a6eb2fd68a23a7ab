#pragma once
// One array of a RAID controller: the physical drives that hold one or more
// logical drives. It keeps the drive maps that say which drives play which
// role in it, and the entries from which its logical drives are built.

#include <cstdint>
#include <string>

#include "velk/commands/DriveMap.h"
#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/List.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"

// A logical drive of an array: the address that names it behind its
// controller, and its number.
struct _LogicalDriveEntry {
    std::string address;
    uint16_t number = 0;
};

namespace Schema {

class Array : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Array>,
              public BMICForwardDevice,
              public DeviceOperationRegistry<Array> {
public:
    using EntryList = Common::list<_LogicalDriveEntry>;

    // Spare rebuild modes other than 0 (dedicated) and 1 (roaming) are kept
    // but not published.
    Array(uint16_t number, const LogicalDriveMap& logicalDrives, const PhysicalDriveMap& dataDrives,
          const PhysicalDriveMap& transientDataDrives, const PhysicalDriveMap& spareDrives,
          const PhysicalDriveMap& activeSpareDrives, const PhysicalDriveMap& failedDrives, const EntryList& entries,
          int32_t spareRebuildMode, uint8_t accelerated);
    Array(const Array& other);
    ~Array() override;

    // Equal data drives; or, failing that, equal logical drives and at least
    // one data drive in common.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Takes the twin's number, maps, mode, entries and acceleration flag.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // The controller's id, ",A:" and the array number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    const LogicalDriveMap& GetLogicalDriveMap() const { return logicalDrives_; }
    const PhysicalDriveMap& GetDataDriveMap() const { return dataDrives_; }
    const PhysicalDriveMap& GetTransientDataDriveMap() const { return transientDataDrives_; }
    const PhysicalDriveMap& GetSpareDriveMap() const { return spareDrives_; }
    const PhysicalDriveMap& GetFailedDriveMap() const { return failedDrives_; }
    int32_t GetSpareRebuildMode() const { return spareRebuildMode_; }
    uint8_t IsAcceleratedIoPath() const { return accelerated_; }
    uint8_t IsSkipped() const { return skipped_; }
    const EntryList& GetLogicalDriveEntries() const { return entries_; }

private:
    EntryList entries_;
    uint16_t number_;
    LogicalDriveMap logicalDrives_;
    PhysicalDriveMap dataDrives_;
    PhysicalDriveMap transientDataDrives_;
    PhysicalDriveMap spareDrives_;
    PhysicalDriveMap activeSpareDrives_;
    PhysicalDriveMap failedDrives_;
    int32_t spareRebuildMode_;
    uint8_t accelerated_;
    uint8_t skipped_;
};

}  // namespace Schema
