/*
 * On an array controller whose sensor-support flag is true, builds SensorData from the controller
 * and walks its records from index 0, stopping early at the first record it cannot get. Each
 * record becomes a Sensor child carrying its id, location text, current reading and highest
 * reading since power-on. PublishTemperature also copies valid ASIC, cache and capacitor readings
 * onto the controller. GetLocationText turns location codes into value texts through the local
 * SensorLocation codes, and the visit returns success on every path.
 */
#include "velk/operations/discover/DiscoverSensors.h"

#include "velk/core/AttributePublisher.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Sensor.h"

namespace Operations {

namespace {

// Location codes as the sensor records carry them. GetLocationText maps all eight codes, while
// PublishTemperature acts only on kAsic, kCache and kCapacitor.
enum SensorLocation : uint8_t {
    kInletAmbient = 0,
    kAsic = 1,
    kTop = 2,
    kBottom = 3,
    kFront = 4,
    kBack = 5,
    kCache = 6,
    kCapacitor = 7,
};

}  // namespace

DiscoverSensors::DiscoverSensors() = default;

DiscoverSensors::~DiscoverSensors() = default;

std::string DiscoverSensors::GetName() const
{
    return OPERATION_DISCOVER_SENSORS;
}

std::string DiscoverSensors::GetLocationText(uint8_t location)
{
    switch (location) {
    case kInletAmbient:
        return ATTR_VALUE_SENSOR_LOCATION_INLET_AMBIENT;
    case kAsic:
        return ATTR_VALUE_SENSOR_LOCATION_ASIC;
    case kTop:
        return ATTR_VALUE_SENSOR_LOCATION_TOP;
    case kBottom:
        return ATTR_VALUE_SENSOR_LOCATION_BOTTOM;
    case kFront:
        return ATTR_VALUE_SENSOR_LOCATION_FRONT;
    case kBack:
        return ATTR_VALUE_SENSOR_LOCATION_BACK;
    case kCache:
        return ATTR_VALUE_SENSOR_LOCATION_CACHE;
    case kCapacitor:
        return ATTR_VALUE_SENSOR_LOCATION_CAPACITOR;
    default:
        return ATTR_VALUE_SENSOR_LOCATION_UNKNOWN;
    }
}

void DiscoverSensors::PublishTemperature(Core::Device& controller, const SensorData::SensorInfo& record)
{
    // An invalid record leaves the controller's temperature attributes untouched, but its sensor
    // child is still published by the visit.
    if (record.ReadingValid() == 0) {
        return;
    }
    const char* name = nullptr;
    switch (record.LocationCode()) {
    case kAsic:
        name = ATTR_NAME_CONTROLLER_TEMPERATURE;
        break;
    case kCache:
        name = ATTR_NAME_CACHE_MODULE_TEMPERATURE;
        break;
    case kCapacitor:
        name = ATTR_NAME_SUPERCAP_TEMPERATURE;
        break;
    // Inlet, top, bottom, front, back and unknown locations appear only on the sensor child.
    default:
        return;
    }
    Core::AttributePublisher::Publish(
        controller, Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(record.CurrentReading())),
        false);
}

Core::OperationReturn DiscoverSensors::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Without the flag nothing is read or published, and the visit still succeeds.
    if (!IsFlagTrue(controller, ATTR_NAME_BMIC_SENSOR_SUPPORTED)) {
        return result;
    }
    SensorData sensors(controller.GetSharedThis());
    // A null record ends the walk, so later records are dropped. For example, a count of 4 with
    // record 2 missing publishes sensors 0 and 1 only.
    for (uint32_t i = 0; i < sensors.GetCount(); ++i) {
        const SensorData::SensorInfo* record = sensors.GetSensorInfo(i);
        if (record == nullptr) {
            break;
        }
        // The sensor's address is the controller's address plus the record index narrowed to 16
        // bits. The same index is published as the sensor id.
        Common::shared_ptr<Core::Device> sensor(new Schema::Sensor(controller.GetDeviceAddress(), static_cast<uint16_t>(i)));
        PublishInitialAttribute(*sensor, ATTR_NAME_SENSOR_ID, Core::AttributeValue(static_cast<unsigned long long>(i)));
        PublishInitialAttribute(*sensor, ATTR_NAME_SENSOR_LOCATION, GetLocationText(record->LocationCode()));
        PublishInitialAttribute(*sensor, ATTR_NAME_SENSOR_CURRENT_VALUE, Core::AttributeValue(record->CurrentReading()));
        PublishInitialAttribute(*sensor, ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON,
                                Core::AttributeValue(record->MaximumSincePowerOn()));
        PublishTemperature(controller, *record);
        PublishChild(controller, sensor);
    }
    return result;
}

}  // namespace Operations
