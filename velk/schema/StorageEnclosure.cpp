/*
 * Implements a storage enclosure that publishes its box and serial number and bases its identity
 * on the discovery key. It also keeps discovery results (bus positions, enclosure processor, drive
 * addresses), which Update replaces wholesale from a freshly discovered twin. Ids are built under
 * the nearest controller above it. Setters and the adder fill the fields during discovery. The
 * getters return copies, except GetBusMap, which hands out the live list.
 */
#include "velk/schema/StorageEnclosure.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

StorageEnclosure::StorageEnclosure(unsigned char box, const std::string& serialNumber, const std::string& key)
    : key_(key) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    AddAttribute(Attribute(ATTR_NAME_BOX, Common::ByteToString(box)));
    AddAttribute(Attribute(ATTR_NAME_SERIAL_NUMBER, serialNumber));
}

StorageEnclosure::StorageEnclosure(const StorageEnclosure& other) = default;

StorageEnclosure::~StorageEnclosure() = default;

bool StorageEnclosure::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const StorageEnclosure* enclosure = dynamic_cast<const StorageEnclosure*>(other.get());
    // Only keys are compared, so two enclosures with different serial numbers but the same key
    // match.
    return enclosure != nullptr && enclosure->key_ == key_;
}

void StorageEnclosure::Update(Common::shared_ptr<Core::Device> twin) {
    const StorageEnclosure* fresh = dynamic_cast<const StorageEnclosure*>(twin.get());
    // A null, non-enclosure or self twin changes nothing. Published attributes are never touched
    // here, so box and serial number stay as first published.
    if (fresh == nullptr || fresh == this) return;
    key_ = fresh->key_;
    // Bus positions are replaced, not merged, so an entry the new pass did not report disappears.
    busList_ = fresh->busList_;
    sep_ = fresh->sep_;
    // Every discovery pass lists the drives anew: a kept list would go on
    // naming removed drives and never show added ones.
    driveAddresses_ = fresh->driveAddresses_;
}

std::string StorageEnclosure::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",SE:", key_);
}

Core::OperationReturn StorageEnclosure::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorStorageEnclosure>(*this, operation);
}

std::string StorageEnclosure::GetKey() const { return key_; }

void StorageEnclosure::AddBusEntry(const BusEntry& entry) { busList_.push_back(entry); }

// Returns the stored list by reference, so callers can change it in place. The reference is valid
// only while the enclosure lives.
StorageEnclosure::BusList& StorageEnclosure::GetBusMap() { return busList_; }

void StorageEnclosure::SetSEP(Common::shared_ptr<Core::Device> sep) { sep_ = sep; }

Common::shared_ptr<Core::Device> StorageEnclosure::GetSEP() const { return sep_; }

void StorageEnclosure::SetDriveAddresses(const AddressList& addresses) { driveAddresses_ = addresses; }

// Returns a copy, so changing it leaves the enclosure unchanged.
StorageEnclosure::AddressList StorageEnclosure::GetDriveAddresses() const { return driveAddresses_; }

}  // namespace Schema
