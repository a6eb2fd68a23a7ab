#include "velk/schema/Array.h"

#include <cstring>

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

bool SameBytes(const DriveMap& one, const DriveMap& other) {
    return one.GetSize() == other.GetSize() &&
           (one.GetSize() == 0 || std::memcmp(one.GetBytes(), other.GetBytes(), one.GetSize()) == 0);
}

bool ShareADrive(const DriveMap& one, const DriveMap& other) {
    const size_t common = one.GetSize() < other.GetSize() ? one.GetSize() : other.GetSize();
    for (size_t i = 0; i < common; ++i) {
        if ((one.GetBytes()[i] & other.GetBytes()[i]) != 0) return true;
    }
    return false;
}

}  // namespace

Array::Array(uint16_t number, const LogicalDriveMap& logicalDrives, const PhysicalDriveMap& dataDrives,
             const PhysicalDriveMap& transientDataDrives, const PhysicalDriveMap& spareDrives,
             const PhysicalDriveMap& activeSpareDrives, const PhysicalDriveMap& failedDrives,
             const EntryList& entries, int32_t spareRebuildMode, uint8_t accelerated)
    : entries_(entries), number_(number), logicalDrives_(logicalDrives), dataDrives_(dataDrives),
      transientDataDrives_(transientDataDrives), spareDrives_(spareDrives), activeSpareDrives_(activeSpareDrives),
      failedDrives_(failedDrives), spareRebuildMode_(spareRebuildMode), accelerated_(accelerated), skipped_(0) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY));
    AddAttribute(Attribute(ATTR_NAME_ARRAY_NUMBER, Common::UShortToString(number)));
    if (spareRebuildMode == 0) {
        AddAttribute(Attribute(ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED));
    } else if (spareRebuildMode == 1) {
        AddAttribute(Attribute(ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING));
    }
}

Array::Array(const Array& other)
    : CloneableInherit(other), BMICForwardDevice(other), DeviceOperationRegistry<Array>(other),
      entries_(other.entries_), number_(other.number_), logicalDrives_(other.logicalDrives_),
      dataDrives_(other.dataDrives_), transientDataDrives_(other.transientDataDrives_),
      spareDrives_(other.spareDrives_), activeSpareDrives_(other.activeSpareDrives_),
      failedDrives_(other.failedDrives_), spareRebuildMode_(other.spareRebuildMode_),
      accelerated_(other.accelerated_), skipped_(other.skipped_) {}

Array::~Array() = default;

bool Array::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const Array* array = dynamic_cast<const Array*>(other.get());
    if (array == nullptr) return false;
    if (SameBytes(dataDrives_, array->dataDrives_)) return true;
    if (!SameBytes(logicalDrives_, array->logicalDrives_)) return false;
    return ShareADrive(dataDrives_, array->dataDrives_);
}

void Array::Update(Common::shared_ptr<Core::Device> twin) {
    const Array* fresh = dynamic_cast<const Array*>(twin.get());
    if (fresh == nullptr) return;
    number_ = fresh->number_;
    logicalDrives_ = fresh->logicalDrives_;
    dataDrives_ = fresh->dataDrives_;
    transientDataDrives_ = fresh->transientDataDrives_;
    spareDrives_ = fresh->spareDrives_;
    activeSpareDrives_ = fresh->activeSpareDrives_;
    failedDrives_ = fresh->failedDrives_;
    spareRebuildMode_ = fresh->spareRebuildMode_;
    entries_ = fresh->entries_;
    accelerated_ = fresh->accelerated_;
    skipped_ = 0;
}

std::string Array::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",A:", Common::UShortToString(number_));
}

Core::OperationReturn Array::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorArray>(*this, operation);
}

}  // namespace Schema
