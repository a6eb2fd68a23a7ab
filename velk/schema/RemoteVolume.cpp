/*
 * Implements a remote volume whose unique id comes only from its own published volume identifier
 * and volume number attributes, never from its parents. Matching compares those ids.
 */
#include "velk/schema/RemoteVolume.h"

#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

RemoteVolume::RemoteVolume() {
    AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_REMOTE_VOLUME));
}

// Copies the clone base and the operation registry; the class has no fields of its own.
RemoteVolume::RemoteVolume(const RemoteVolume& other)
    : CloneableInherit(other), DeviceOperationRegistry<RemoteVolume>(other) {}

RemoteVolume::~RemoteVolume() = default;

bool RemoteVolume::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    // Both ids come from GetUniqueId, so a volume lacking both attributes has the id "RV:" and
    // matches any other such volume.
    return dynamic_cast<const RemoteVolume*>(other.get()) != nullptr && other->GetUniqueId() == GetUniqueId();
}

std::string RemoteVolume::BuildUniqueId() {
    std::string id = "RV:";
    // Example: identifier ABC and number 2 give "RV:ABC,V:2"; a number alone gives "RV:,V:2".
    if (HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)) id += GetAttributeText(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    if (HasAttribute(ATTR_NAME_VOLUME_NUMBER)) id += ",V:" + GetAttributeText(ATTR_NAME_VOLUME_NUMBER);
    return id;
}

Core::OperationReturn RemoteVolume::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorRemoteVolume>(*this, operation);
}

}  // namespace Schema
