/*
 * Implements a storage volume that holds a SCSI device at its address and chooses its key once, at
 * construction. The key is the reported unique identifier, or one derived from the serial number
 * or the address. Matching and the unique id both use that key, with the id nested under the
 * nearest controller above.
 */
#include "velk/schema/StorageVolume.h"

#include "velk/core/Conversions.h"
#include "velk/core/TextCrc.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The emptiness test runs before trimming, so a serial that trims to nothing still takes the
// "VSN_" form.
std::string DerivedIdentifier(const std::string& address, const std::string& serialNumber) {
    if (!serialNumber.empty()) return "VSN_" + Common::Trim(serialNumber);
    return "CHK_" + Common::TextCrc32Decimal(address);
}

}  // namespace

StorageVolume::StorageVolume(const std::string& address, const std::string& uniqueIdentifier,
                             const std::string& model, const std::string& serialNumber)
    : ConcreteSCSIDevice(address), identifier_(uniqueIdentifier), model_(model), serialNumber_(serialNumber) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_VOLUME));
    // The reported identifier is published even when empty, while identifier_ may then be replaced
    // by a derived key. The attribute and the key can therefore differ.
    AddAttribute(Attribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, uniqueIdentifier));
    AddAttribute(Attribute(ATTR_NAME_VOLUME_MODEL, model));
    AddAttribute(Attribute(ATTR_NAME_VOLUME_SERIAL_NUMBER, serialNumber));
    if (identifier_.empty()) identifier_ = DerivedIdentifier(address, serialNumber);
}

// Copies every field, the key included, so a clone keeps a derived key without recomputing it.
StorageVolume::StorageVolume(const StorageVolume& other)
    : CloneableInherit(other), ConcreteSCSIDevice(other), DeviceOperationRegistry<StorageVolume>(other),
      identifier_(other.identifier_), model_(other.model_), serialNumber_(other.serialNumber_) {}

StorageVolume::~StorageVolume() = default;

bool StorageVolume::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const StorageVolume* volume = dynamic_cast<const StorageVolume*>(other.get());
    // Two disks that report no identifier but the same serial get the same key and match, whatever
    // their addresses.
    return volume != nullptr && volume->identifier_ == identifier_;
}

std::string StorageVolume::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",SV:", identifier_);
}

Core::OperationReturn StorageVolume::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorStorageVolume>(*this, operation);
}

}  // namespace Schema
