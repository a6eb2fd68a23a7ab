#pragma once
// Array discovery on an array controller: reads the configuration and status
// of every configured logical drive, groups the logical drives that share a
// data drive into one array each and publishes the arrays, numbered in the
// order they were found, with the entries their logical drives are built
// from. Arrays left without logical drives by an earlier enumeration are
// kept. A logical drive that reports rapid parity initialization on a
// controller that says it does not support it is written back unconfigured.

#include <cstdint>
#include <list>
#include <string>

#include "velk/commands/DriveMap.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Array.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Operations {

// The working record of one array.
struct _ArrayInfo {
    // Empty maps of the controller's sizes.
    explicit _ArrayInfo(BMICDevice& controller);

    LogicalDriveMap logicalDrives;
    PhysicalDriveMap dataDrives;
    PhysicalDriveMap transientDataDrives;
    PhysicalDriveMap spareDrives;
    PhysicalDriveMap secondStatusDrives;
    PhysicalDriveMap failedDrives;
    Schema::Array::EntryList entries;
    int32_t spareRebuildMode = 0;  // 0 dedicated, 1 roaming
    uint8_t accelerated = 0;
};

using ArrayInfoList = std::list<_ArrayInfo>;

class DiscoverArray : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    DiscoverArray();
    ~DiscoverArray() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;

    // The first array that shares a data drive with the record: unchanged
    // when addOnlyIfNew, else with the record's maps, roaming mode and
    // acceleration (all of them must be accelerated) joined in. Without
    // one, a copy of the record is appended.
    static ArrayInfoList::iterator FindOrAddArrayInfo(ArrayInfoList& arrays, const _ArrayInfo& record,
                                                      bool addOnlyIfNew);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
