#pragma once
// Sensor discovery. On an array controller whose firmware reports sensor
// support it reads the controller's temperature sensors once and publishes
// one sensor child per record, numbered from 0, with its location, current
// reading and highest reading since power-on; the readings of the ASIC,
// cache and capacitor sensors that the controller marks valid also become
// the controller's own temperatures. Always a success.

#include <cstdint>
#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/SensorData.h"
#include "velk/schema/Visitors.h"

namespace Operations {

class DiscoverSensors : public Schema::VisitorArrayController, public DiscoverOperation {
public:
    DiscoverSensors();
    ~DiscoverSensors() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    std::string GetName() const override;

    // The location value of a record's location code; unknown codes give
    // ATTR_VALUE_SENSOR_LOCATION_UNKNOWN.
    static std::string GetLocationText(uint8_t location);

private:
    // The record's reading as the controller's temperature of its location,
    // when the controller marks it valid.
    static void PublishTemperature(Core::Device& controller, const SensorData::SensorInfo& record);
};

}  // namespace Operations
