// A controller's "sensors" and "claimedSensorCount": the temperature sensor
// records SENSE SENSOR INFO answers.
#include "storage_fields.h"

namespace sim::description {

// Fills the controller's sensor records and claimed sensor count from two optional members.
void readSensorFields(Object& o, CissControllerSettings& s) {
    o.optional("sensors", [&](const Value& v) {
        v.array([&](const Value& e) {
            // The size is checked before each push, so up to 32 records are kept and a 33rd fails.
            if (s.sensors.size() == 32) {
                e.fail("the reply carries at most 32 sensor records");
            }
            CissControllerSettings::Sensor sensor;
            e.object([&](Object& r) {
                r.field("current", sensor.current);
                r.field("location", sensor.location);
                r.field("valid", sensor.valid);
                r.field("maximum", sensor.maximum);
            });
            s.sensors.push_back(sensor);
        });
    });
    // The claimed count is read on its own and is not compared with the number of records given.
    o.optional("claimedSensorCount", [&](const Value& v) { s.claimedSensorCount = v.integer<uint32_t>(); });
}

} // namespace sim::description
