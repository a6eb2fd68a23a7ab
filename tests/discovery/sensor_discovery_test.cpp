// Sensor discovery on ctrl0 of the sample machine with its sensor records
// replaced: one sensor child per record of SENSE SENSOR INFO on a controller
// that reports sensor support, the readings that become the controller's
// temperatures, and the record counts the reply may announce.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "raid_machine.h"
#include "velk/operations/discover/DiscoverSensors.h"
#include "velk/schema/ArrayController.h"

namespace {

using namespace raidtest;
using Keys = std::vector<std::pair<std::string, std::string>>;

// ctrl0's feature pages with sensor support (page 4/1, data byte 1 bit 1) or without.
std::string FeaturePages(bool sensors)
{
    // Two feature pages are built as JSON. For page 4/1, the data "0102" has byte 1 equal to 0x02,
    // which sets bit 1 (sensor support). The data "01" has no byte 1 at all.
    return std::string(R"([{"page":1,"subpage":1,"data":"04"},{"page":4,"subpage":1,"data":")") +
           (sensors ? "0102" : "01") + R"("}])";
}

// One sensor record as a JSON object, valid by default with a maximum of 0. For example, Record(1,
// 52, 1, 61) gives {"location":1,"current":52,"valid":1,"maximum":61}.
std::string Record(unsigned location, unsigned current, unsigned valid = 1, unsigned maximum = 0)
{
    return R"({"location":)" + std::to_string(location) + R"(,"current":)" + std::to_string(current) +
           R"(,"valid":)" + std::to_string(valid) + R"(,"maximum":)" + std::to_string(maximum) + "}";
}

// The keys always advertise sensor support and carry the records. The claimedSensorCount key is
// added only when a claim is given, so by default no count is announced.
Keys WithSensors(const std::vector<std::string>& records, const std::string& claimed = "")
{
    Keys keys = {{"featurePages", FeaturePages(true)}, {"sensors", List(records)}};
    if (!claimed.empty()) {
        keys.emplace_back("claimedSensorCount", claimed);
    }
    return keys;
}

class SensorDiscovery : public RaidMachine {
protected:
    // ctrl0's sensors in tree order, "id location current max".
    std::vector<std::string> Sensors()
    {
        std::vector<std::string> sensors;
        // Each sensor id begins with the controller's id, and the substr strips that prefix,
        // leaving ",Sensor:N". This keeps the expected lines independent of the controller's id.
        const std::string controller = Controller()->GetUniqueId();
        for (const DevicePtr& sensor : Children(Controller(), ATTR_VALUE_TYPE_SENSOR)) {
            sensors.push_back(sensor->GetUniqueId().substr(controller.size()) + " " +
                              sensor->GetAttributeText(ATTR_NAME_SENSOR_ID) + " " +
                              sensor->GetAttributeText(ATTR_NAME_SENSOR_LOCATION) + " " +
                              sensor->GetAttributeText(ATTR_NAME_SENSOR_CURRENT_VALUE) + " " +
                              sensor->GetAttributeText(ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON));
        }
        return sensors;
    }

    // ctrl0's controller, cache-module and supercapacitor temperatures, "-" when absent.
    std::vector<std::string> Temperatures()
    {
        std::vector<std::string> temperatures;
        for (const char* name :
             {ATTR_NAME_CONTROLLER_TEMPERATURE, ATTR_NAME_CACHE_MODULE_TEMPERATURE, ATTR_NAME_SUPERCAP_TEMPERATURE}) {
            // A missing temperature shows as "-", so it cannot be confused with an empty value.
            temperatures.push_back(Controller()->HasAttribute(name) ? Controller()->GetAttributeText(name) : "-");
        }
        return temperatures;
    }

    // This counts the BMIC READ 0x78 commands sent, which tells the tests whether the controller
    // was asked for its sensors at all.
    static std::size_t SensorReads()
    {
        const std::vector<std::string> sent = Sent();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), "BMIC READ 0x78"));
    }
};

TEST_F(SensorDiscovery, PublishesOneSensorPerRecordWithItsReadings)
{
    // Records are given at locations 0, 1, 9 and 6. Sensor ids follow record order (0 to 3), not
    // location. Location 9 maps to UNKNOWN, and the first record becomes a sensor even though it
    // is not marked valid. The valid ASIC reading (52) becomes the controller temperature and the
    // cache reading (40) the cache temperature. With no capacitor record, the supercap temperature
    // stays "-".
    Load({Disk(0)}, {},
         WithSensors({Record(0, 24, 0, 30), Record(1, 52, 1, 61), Record(9, 33, 1, 35), Record(6, 40, 1, 44)}));
    EXPECT_EQ(Sensors(), (std::vector<std::string>{
                             ",Sensor:0 0 ATTR_VALUE_SENSOR_LOCATION_INLET_AMBIENT 24 30",
                             ",Sensor:1 1 ATTR_VALUE_SENSOR_LOCATION_ASIC 52 61",
                             ",Sensor:2 2 ATTR_VALUE_SENSOR_LOCATION_UNKNOWN 33 35",
                             ",Sensor:3 3 ATTR_VALUE_SENSOR_LOCATION_CACHE 40 44",
                         }));
    // The readings are numbers: the id a 64-bit one, the readings 32-bit ones.
    const DevicePtr sensor = Children(Controller(), ATTR_VALUE_TYPE_SENSOR).at(1);
    // The stored values are compared as typed values, so a sensor id stored as any type other than
    // unsigned long long fails, even with the same number. The same holds for the reading as
    // unsigned int.
    EXPECT_TRUE(sensor->GetAttribute(ATTR_NAME_SENSOR_ID).GetAny() ==
                Core::AttributeValue(static_cast<unsigned long long>(1)).GetAny());
    EXPECT_TRUE(sensor->GetAttribute(ATTR_NAME_SENSOR_CURRENT_VALUE).GetAny() ==
                Core::AttributeValue(static_cast<unsigned int>(52)).GetAny());
    EXPECT_EQ(Temperatures(), (std::vector<std::string>{"52", "40", "-"}));

    // Found again, the sensors stay the same devices.
    const std::vector<DevicePtr> before = Children(Controller(), ATTR_VALUE_TYPE_SENSOR);
    // After a second enumeration, the same pointers must come back, in order: sensors are kept,
    // not rebuilt.
    Reenumerate();
    const std::vector<DevicePtr> after = Children(Controller(), ATTR_VALUE_TYPE_SENSOR);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].get(), before[i].get());
    }
}

TEST_F(SensorDiscovery, ValidReadingsOfTheAsicCacheAndCapacitorBecomeTheControllersTemperatures)
{
    // The sample's controller read reports a controller temperature of 45
    // and a cache temperature of 38 before the sensors are read.
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::vector<std::string> temperatures;
    };
    const Case cases[] = {
        {"a reading not marked valid is not copied", {Record(1, 70, 0), Record(7, 29, 0)}, {"45", "38", "-"}},
        {"the higher-numbered of two cache sensors wins", {Record(6, 41), Record(6, 43)}, {"45", "43", "-"}},
        {"the capacitor's reading", {Record(7, 31)}, {"45", "38", "31"}},
        {"other locations copy nothing", {Record(0, 80), Record(2, 81), Record(5, 82), Record(200, 83)},
         {"45", "38", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reloads the machine, so every case starts again from the controller read's 45
        // and 38.
        Load({Disk(0)}, {}, WithSensors(c.records));
        EXPECT_EQ(Temperatures(), c.temperatures);
        // Every record yields a sensor, whatever its validity or location; the rules above decide
        // only which readings are copied.
        EXPECT_EQ(Sensors().size(), c.records.size());
    }
}

TEST_F(SensorDiscovery, TheAnnouncedCountDecidesHowManySensorsThereAre)
{
    std::vector<std::string> full;
    // This makes 32 records at location i % 8 with current 20 + i. For example, i = 9 gives
    // location 1 and current 29.
    for (unsigned i = 0; i < 32; ++i) {
        full.push_back(Record(i % 8, 20 + i));
    }
    struct Case {
        const char* what;
        Keys keys;
        std::size_t sensors;
    };
    // When 33 records are announced, more than were sent, no sensor results. When 3 are announced
    // out of 32 sent, three sensors result, the last being ",Sensor:2".
    const Case cases[] = {
        {"no record", WithSensors({}), 0},
        {"32 records", WithSensors(full), 32},
        {"33 records announced", WithSensors(full, "33"), 0},
        {"fewer announced than sent", WithSensors(full, "3"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Disk(0)}, {}, c.keys);
        const std::vector<std::string> sensors = Sensors();
        ASSERT_EQ(sensors.size(), c.sensors);
        if (!sensors.empty()) {
            // The last sensor's id, up to the first space, must be ",Sensor:" followed by count −
            // 1.
            EXPECT_EQ(sensors.back().substr(0, sensors.back().find(' ')),
                      ",Sensor:" + std::to_string(c.sensors - 1));
        }
        // With no sensors, no reading may overwrite the controller read's temperatures.
        if (c.sensors == 0) {
            // The controller read's temperatures stay.
            EXPECT_EQ(Temperatures(), (std::vector<std::string>{"45", "38", "-"}));
        }
    }
}

TEST_F(SensorDiscovery, AControllerWithoutSensorSupportIsNotAsked)
{
    struct Case {
        const char* what;
        Keys keys;
    };
    const Case cases[] = {
        {"feature pages without the sensor bit", {{"featurePages", FeaturePages(false)}}},
        {"no feature pages, no identify bit", {{"featurePages", "[]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases carry a sensor record, so an empty result can come only from the missing
        // support, not from an empty list.
        Keys withRecords = c.keys;
        withRecords.emplace_back("sensors", List({Record(1, 60)}));
        Load({Disk(0)}, {}, withRecords);
        EXPECT_TRUE(Sensors().empty());
        EXPECT_EQ(SensorReads(), 0u);
        EXPECT_EQ(Temperatures(), (std::vector<std::string>{"45", "38", "-"}));
    }
}

TEST_F(SensorDiscovery, AFailedSensorReadGivesNoSensorAndTheVisitStillSucceeds)
{
    Load({Disk(0)}, {}, WithSensors({Record(1, 60)}));
    // A fresh root means this enumeration rebuilds the tree. Sensors published by the enumeration
    // during Load are therefore not what is checked below.
    root_ = (new Schema::ModRoot())->GetSharedThis();
    // Only ctrl0's sensor read fails. The log is cleared afterwards, so SensorReads counts just
    // this pass's single attempt.
    FailCtrl0Command("BMIC READ 0x78");
    plat::test::requestLog().clear();
    Reenumerate();
    EXPECT_EQ(SensorReads(), 1u);
    EXPECT_TRUE(Sensors().empty());
    // A direct visit on the controller must still report success despite the failing read.
    Operations::DiscoverSensors discover;
    EXPECT_TRUE(discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller())).IsSuccess());
}

}  // namespace
