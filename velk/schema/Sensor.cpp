/*
 * Implements a controller temperature sensor as a device node identified by its index. Matching
 * compares indices only, and the id is built under the array controller found above its parent.
 */
#include "velk/schema/Sensor.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/core/DeviceFinder.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

// The address argument is unnamed. The index is stored but not published as an attribute; only the
// type is.
Sensor::Sensor(const std::string&, uint16_t sensorIndex) : sensorIndex_(sensorIndex) {
    AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SENSOR));
}

Sensor::Sensor(const Sensor& other) = default;

Sensor::~Sensor() = default;

bool Sensor::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const Sensor* sensor = dynamic_cast<const Sensor*>(other.get());
    // A null or non-sensor device fails the cast and never matches.
    return sensor != nullptr && sensor->sensorIndex_ == sensorIndex_;
}

std::string Sensor::BuildUniqueId() {
    // The controller search starts at the parent, which an unattached sensor lacks.
    if (!HasParent()) return "xxx";
    return NestedUniqueId(*this, Core::FindEnclosingArrayController(GetParent()), ",Sensor:",
                          Common::UShortToString(sensorIndex_));
}

Core::OperationReturn Sensor::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorSensor>(*this, operation);
}

}  // namespace Schema
