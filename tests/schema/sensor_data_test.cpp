// Sensors read from the simulated controller: the records of the reply,
// counts it may not carry, a failed read, and a device that is no controller.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simulated_controller.h"
#include "system/transport_fixture.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SensorData.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// Each test builds its machine through ControllerOn, which resets the machine first, so only
// TearDown resets here.
class SensorsOnMachine : public ::testing::Test {
protected:
    void TearDown() override { plat::test::resetMachine(); }

    static DevicePtr ControllerOn(const sim::CissControllerSettings& settings) {
        return DevicePtr(new Schema::ArrayController(schematest::MachineWithController(settings), 32, 128, "KEY"));
    }

    // The fields follow from the index in positional order; the tests read them back as reading
    // 30+i, location i%10, valid i%2 and maximum 0x01020300+i, so i=13 gives 43, 3, 1 and
    // 0x0102030D.
    static std::vector<sim::CissControllerSettings::Sensor> Sensors(size_t count) {
        std::vector<sim::CissControllerSettings::Sensor> sensors;
        for (size_t i = 0; i < count; ++i) {
            sensors.push_back({static_cast<uint32_t>(30 + i), static_cast<uint8_t>(i % 10),
                               static_cast<uint16_t>(i % 2), static_cast<uint32_t>(0x01020300 + i)});
        }
        return sensors;
    }
};

TEST_F(SensorsOnMachine, TheRecordsOfTheReplyInOrder) {
    sim::CissControllerSettings settings;
    settings.sensors = Sensors(32);
    DevicePtr controller = ControllerOn(settings);
    plat::test::requestLog().clear();

    // Construction does the read: the log holds one request afterwards.
    SensorData data(controller);

    ASSERT_EQ(data.GetCount(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        const SensorData::SensorInfo* record = data.GetSensorInfo(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->CurrentReading(), 30 + i);
        EXPECT_EQ(record->LocationCode(), i % 10) << "codes beyond 7 are kept as they are";
        EXPECT_EQ(record->ReadingValid(), i % 2);
        EXPECT_EQ(record->MaximumSincePowerOn(), 0x01020300 + i) << "the last record ends the 1516-byte reply";
    }
    // Index 32 is one past the last record, so no record comes back.
    EXPECT_EQ(data.GetSensorInfo(32), nullptr);

    const auto log = systemtest::requests();
    ASSERT_EQ(log.size(), 1u) << "one read, sent once";
    // Bytes 7 and 8 hold the transfer length with the high byte first: 1516 is sent as 0x05 then
    // 0xEC.
    EXPECT_EQ(log[0].cdb[6], 0x78);
    EXPECT_EQ(log[0].cdb[9], 1) << "index high";
    EXPECT_EQ(log[0].cdb[7] << 8 | log[0].cdb[8], 1516);
}

TEST_F(SensorsOnMachine, CountsBeyondThirtyTwoAndFailedReadsGiveNoSensor) {
    struct Case {
        const char* what;
        size_t sensors;
        std::optional<uint32_t> claimed;
        bool fails;
    };
    // A count above 32, whether 33 or the largest uint32, gives no sensors at all rather than 32;
    // so do an empty list and a failed read.
    const Case cases[] = {
        {"no sensor", 0, std::nullopt, false},
        {"33 announced", 32, 33u, false},
        {"the largest count", 32, 0xFFFFFFFFu, false},
        {"the read fails", 3, std::nullopt, true},
    };
    for (const Case& c : cases) {
        sim::CissControllerSettings settings;
        settings.sensors = Sensors(c.sensors);
        settings.claimedSensorCount = c.claimed;
        DevicePtr controller = ControllerOn(settings);
        // The fault is injected after ControllerOn, so it applies from the sensor read onward.
        if (c.fails) {
            sim::FaultMatch match;
            match.opcode = 0x26;  // the controller's read command block
            systemtest::inject(match, systemtest::systemError(31));
        }
        SensorData data(controller);
        EXPECT_EQ(data.GetCount(), 0u) << c.what;
        EXPECT_EQ(data.GetSensorInfo(0), nullptr) << c.what;
    }
}

// The adapter sits at the controller's own address, so a request could reach the simulator; an
// empty log therefore shows that SensorData checks the class before any read.
TEST_F(SensorsOnMachine, ADeviceThatIsNoArrayControllerIsSentNothing) {
    sim::CissControllerSettings settings;
    settings.sensors = Sensors(2);
    schematest::MachineWithController(settings);
    plat::test::requestLog().clear();
    SensorData data(DevicePtr(new Schema::HostBusAdapter(systemtest::cached::device(systemtest::cached::kController))));
    EXPECT_EQ(data.GetCount(), 0u);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

}  // namespace
