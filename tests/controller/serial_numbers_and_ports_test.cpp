// The serial-number and driver publisher on SENSE SUBSYSTEM INFORMATION as a
// simulated controller of both personalities answers it: the world-wide
// name, the serial numbers, the ports, the QUINDOR revisions, the PQI
// driver's version and the temperatures by family, with the cache
// configuration read that decides the supercapacitor's; and the first read
// of a reply longer than 2048 bytes, sent twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "flag_attributes.h"
#include "settings_machine.h"
#include "sim/faults.h"
#include "velk/operations/controller/SerialNumbersAndPortsPublisher.h"
#include "velk/operations/identity/ControllerProductCodes.h"

namespace {

using namespace settingstest;
using flagtest::Absent;
using flagtest::Expected;
using Settings = sim::CissControllerSettings;

// Fixture whose PublishSubsystem sends SENSE SUBSYSTEM INFORMATION to the controller built by Make
// and hands the reply to the serial-number and port publisher.
class SerialNumbersAndPorts : public SettingsMachine {
protected:
    void PublishSubsystem(Schema::ArrayController& controller)
    {
        // The probe operation stands in as the operation the publisher receives.
        identifytest::ProbeOperation operation;
        Operations::PublishSerialNumbersAndPorts(operation, controller,
                                                 Sense<SenseSubsystemInformationTrait>(controller));
    }
};

std::string Padded(const std::string& text, size_t width)
{
    // The result is the text followed by blanks up to `width`; for example, "A" with width 32
    // becomes "A" plus 31 blanks. The width must be at least the text's length, or the unsigned
    // subtraction wraps around.
    return text + std::string(width - text.size(), ' ');
}

TEST_F(SerialNumbersAndPorts, TheReplyBecomesNamesSerialNumbersAndPorts)
{
    struct Case {
        const char* what;
        std::function<void(Settings&)> settings;
        std::vector<Expected> expected;
    };
    // With nothing reported, the WWN, host serial and controller serial are absent. The cache
    // serial is still published, as an empty string, and each port count is published as 0.
    const Case cases[] = {
        {"nothing reported", [](Settings&) {},
         {Absent(ATTR_NAME_WWN_PORT), Absent(ATTR_NAME_HOST_SERIAL_NUMBER),
          Absent(ATTR_NAME_CONTROLLER_SERIAL_NUMBER), {ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER, ""},
          {ATTR_NAME_PORTS_INTERNAL, "0"}, {ATTR_NAME_PORTS_EXTERNAL, "0"}, {ATTR_NAME_PORTS, "0"},
          Absent(ATTR_NAME_QUINDOR_HBA_FIRMWARE_REV), Absent(ATTR_NAME_CONTROLLER_TEMPERATURE)}},
        {"names and serial numbers",
         [](Settings& s) {
             // The controller serial comes from the controller's own settings, while the other
             // values come from the subsystem reply. Host and controller serials are published
             // padded to 32 characters, and the cache serial has its leading blanks stripped.
             s.serial = "CTRL0SERIAL";
             // The world-wide name is published as 16 upper-case hex digits with leading zeros
             // kept; the next case shows 1 becoming "0000000000000001".
             s.settingsReplies.worldWideName = 0x500143800A1B2C3Dull;
             s.settingsReplies.hostSerial = "HOSTBOARD01";
             s.settingsReplies.cacheSerial = "  CACHE01";
         },
         {{ATTR_NAME_WWN_PORT, "500143800A1B2C3D"},
          {ATTR_NAME_HOST_SERIAL_NUMBER, Padded("HOSTBOARD01", 32)},
          {ATTR_NAME_CONTROLLER_SERIAL_NUMBER, Padded("CTRL0SERIAL", 32)},
          {ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER, "CACHE01"}}},
        {"a world-wide name of 1", [](Settings& s) { s.settingsReplies.worldWideName = 1; },
         {{ATTR_NAME_WWN_PORT, "0000000000000001"}}},
        {"a host serial blank but for its last character",
         [](Settings& s) { s.settingsReplies.hostSerial = std::string(31, ' ') + "X"; },
         {Absent(ATTR_NAME_HOST_SERIAL_NUMBER)}},
        {"a host serial of one character",
         [](Settings& s) { s.settingsReplies.hostSerial = "A"; },
         {{ATTR_NAME_HOST_SERIAL_NUMBER, Padded("A", 32)}}},
        {"a cache serial of blanks", [](Settings& s) { s.settingsReplies.cacheSerial = "    "; },
         {{ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER, ""}}},
        {"port counts past 255 together",
         [](Settings& s) {
             // With 200 internal and 100 external ports, each count is published as is, but the
             // total 300 is published as 44, which is 300 modulo 256.
             s.settingsReplies.internalPorts.assign(200, 0);
             s.settingsReplies.externalPorts.assign(100, 0);
         },
         {{ATTR_NAME_PORTS_INTERNAL, "200"}, {ATTR_NAME_PORTS_EXTERNAL, "100"}, {ATTR_NAME_PORTS, "44"}}},
    };
    // Every case runs under both personalities. Each pass builds a fresh controller through Make,
    // which also clears the request log.
    for (const Personality personality : kPersonalities) {
        for (const Case& c : cases) {
            Settings settings;
            c.settings(settings);
            Schema::ArrayController& controller = Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality,
                                                       settings);
            PublishSubsystem(controller);
            // The context joins the personality's name and the case's description, so a failure
            // names both.
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(identifytest::Name(personality)) + ", " + c.what);
        }
    }
}

TEST_F(SerialNumbersAndPorts, TemperaturesFollowTheFamily)
{
    struct Case {
        const char* family;
        bool supercapacitor;  // byte 256 of the cache configuration status
        std::vector<Expected> expected;
        // This field says whether the cache configuration status read (BMIC READ 0xC1) must appear
        // among the commands the publisher sends.
        bool readsCacheStatus;
    };
    // Named booleans for the readsCacheStatus column of the table below.
    const bool subsystemOnly = false;
    const bool withCacheStatus = true;
    // These expected values match the temperatures the loop puts in each reply: 45, 38 and 40.
    const Expected all[] = {{ATTR_NAME_CONTROLLER_TEMPERATURE, "45"},
                            {ATTR_NAME_CACHE_MODULE_TEMPERATURE, "38"},
                            {ATTR_NAME_SUPERCAP_TEMPERATURE, "40"}};
    // BREVINO and GRATCHEL publish all three temperatures without the cache read. TOSKARY and
    // SULVANE read the cache status, which gives the supercapacitor temperature only when byte 256
    // says one is fitted. QUINDOR and PELVANE publish only the controller temperature, and USTRILA
    // publishes none.
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false, {all[0], all[1], all[2]}, subsystemOnly},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, false, {all[0], all[1], all[2]}, subsystemOnly},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, true, {all[0], all[1], all[2]}, withCacheStatus},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, false,
         {all[0], all[1], Absent(ATTR_NAME_SUPERCAP_TEMPERATURE)}, withCacheStatus},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR, true,
         {all[0], Absent(ATTR_NAME_CACHE_MODULE_TEMPERATURE), Absent(ATTR_NAME_SUPERCAP_TEMPERATURE)}, subsystemOnly},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, true,
         {all[0], Absent(ATTR_NAME_CACHE_MODULE_TEMPERATURE), Absent(ATTR_NAME_SUPERCAP_TEMPERATURE)}, subsystemOnly},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_USTRILA, true,
         {Absent(ATTR_NAME_CONTROLLER_TEMPERATURE), Absent(ATTR_NAME_CACHE_MODULE_TEMPERATURE),
          Absent(ATTR_NAME_SUPERCAP_TEMPERATURE)},
         subsystemOnly},
    };
    for (const Personality personality : kPersonalities) {
        for (const Case& c : cases) {
            Settings settings;
            settings.settingsReplies.controllerTemperature = 45;
            settings.settingsReplies.cacheTemperature = 38;
            settings.settingsReplies.supercapTemperature = 40;
            settings.settingsReplies.supercapacitor = c.supercapacitor;
            Schema::ArrayController& controller = Make(c.family, personality, settings);
            PublishSubsystem(controller);
            const std::string context = std::string(identifytest::Name(personality)) + ", " + c.family;
            flagtest::ExpectAttributes(controller, c.expected, context);
            // The log was cleared by Make, so only the commands sent from PublishSubsystem are
            // counted.
            const std::vector<std::string> sent = controllertest::SentCommands();
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "BMIC READ 0xC1") != 0, c.readsCacheStatus) << context;
        }
    }
}

// Only the supercapacitor temperature is set. The controller and cache temperatures keep the
// settings' default, which the test name calls zero, and none of the three is published.
TEST_F(SerialNumbersAndPorts, ZeroTemperaturesAndAFailedCacheReadPublishNothing)
{
    for (const Personality personality : kPersonalities) {
        Settings settings;
        settings.settingsReplies.supercapTemperature = 40;
        settings.settingsReplies.supercapacitor = true;
        Schema::ArrayController& controller = Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality,
                                                   settings);
        // The fault is added after Make, so only the publisher's cache-status read meets the check
        // condition with a hardware-error sense key.
        sim::Fault refused;
        refused.match.command = "BMIC READ 0xC1";
        refused.action.kind = sim::FaultAction::Kind::CheckCondition;
        refused.action.sense.key = sim::scsi::kHardwareError;
        sim::faults().add(refused);
        PublishSubsystem(controller);
        flagtest::ExpectAttributes(controller,
                                   {Absent(ATTR_NAME_CONTROLLER_TEMPERATURE),
                                    Absent(ATTR_NAME_CACHE_MODULE_TEMPERATURE),
                                    Absent(ATTR_NAME_SUPERCAP_TEMPERATURE)},
                                   identifytest::Name(personality));
        const std::vector<std::string> sent = controllertest::SentCommands();
        // The refused read is still attempted; the supercapacitor temperature stays absent because
        // the read fails, not because it is skipped.
        EXPECT_NE(std::count(sent.begin(), sent.end(), "BMIC READ 0xC1"), 0);
    }
}

TEST_F(SerialNumbersAndPorts, QuindorRevisionsAndThePqiDriverVersion)
{
    struct Case {
        const char* family;
        const char* driverName;
        std::string driverVersion;  // in the reply
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR, "other.sys", "",
         {{ATTR_NAME_QUINDOR_HBA_FIRMWARE_REV, Padded("4.11", 16)},
          {ATTR_NAME_QUINDOR_HBA_MODE_OPTION_ROM_REV, ""},
          {ATTR_NAME_DRIVER_VERSION, "6.1.0.0"}}},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "SMARTPQI", "2.1.8-040",
         {Absent(ATTR_NAME_QUINDOR_HBA_FIRMWARE_REV), {ATTR_NAME_DRIVER_VERSION, Padded("2.1.8-040", 32)}}},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "smartpqi", "2.1.8-040",
         {{ATTR_NAME_DRIVER_VERSION, Padded("2.1.8-040", 32)}}},
        // Neither upper nor lower case, or another driver: the system's version stays.
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "SmartPqi", "2.1.8-040", {{ATTR_NAME_DRIVER_VERSION, "6.1.0.0"}}},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "xqcisss3.sys", "2.1.8-040",
         {{ATTR_NAME_DRIVER_VERSION, "6.1.0.0"}}},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "SMARTPQI", "", {{ATTR_NAME_DRIVER_VERSION, "6.1.0.0"}}},
    };
    for (const Personality personality : kPersonalities) {
        for (const Case& c : cases) {
            Settings settings;
            // The HBA firmware is put in every reply, but only the QUINDOR case expects it
            // published.
            settings.settingsReplies.hbaFirmware = "4.11";
            settings.settingsReplies.driverVersion = c.driverVersion;
            Schema::ArrayController& controller = Make(c.family, personality, settings);
            // The driver name and the system's driver version are added after Make and before
            // publishing, so the publisher sees them and can keep or replace the version.
            controller.AddAttribute(Attribute(ATTR_NAME_DRIVER_NAME, c.driverName));
            controller.AddAttribute(Attribute(ATTR_NAME_DRIVER_VERSION, "6.1.0.0"));
            PublishSubsystem(controller);
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(identifytest::Name(personality)) + ", " + c.driverName);
        }
    }
}

TEST_F(SerialNumbersAndPorts, AReplyLongerThan2048BytesIsReadTwiceTheFirstTime)
{
    for (const Personality personality : kPersonalities) {
        Settings settings;
        // The reply is 2560 bytes long, more than the 2048 the first sense reads.
        settings.settingsReplies.subsystemInformationSize = 2560;
        settings.settingsReplies.driverVersion = "9.9";
        settings.settingsReplies.internalPorts = {1};
        Schema::ArrayController& controller = Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, personality,
                                                   settings);
        controller.AddAttribute(Attribute(ATTR_NAME_DRIVER_NAME, "SMARTPQI"));
        const auto first = Sense<SenseSubsystemInformationTrait>(controller);
        EXPECT_EQ(first.byte_size(), 2560u);
        // The first read of the oversized reply sends the command twice, and the buffer comes back
        // with all 2560 bytes.
        EXPECT_EQ(controllertest::SentCommands(), (std::vector<std::string>{"BMIC READ 0x66", "BMIC READ 0x66"}));
        // The log is cleared so that the next expectation counts only the publisher's send.
        plat::test::requestLog().clear();
        PublishSubsystem(controller);
        // A second read of the same controller needs a single command.
        EXPECT_EQ(controllertest::SentCommands(), (std::vector<std::string>{"BMIC READ 0x66"}));
        // The driver version comes from the reply because the driver name is SMARTPQI. One
        // internal port entry gives an internal count of 1.
        flagtest::ExpectAttributes(controller,
                                   {{ATTR_NAME_DRIVER_VERSION, Padded("9.9", 32)}, {ATTR_NAME_PORTS_INTERNAL, "1"}},
                                   identifytest::Name(personality));
    }
}

}  // namespace
