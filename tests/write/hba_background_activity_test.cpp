// The background-activity switch on the sample machine's enclosure
// processors and drives: those behind the CSMI host bus adapter hba0 are
// paused and resumed through its CSMI port, by SAS address, and nothing else
// is offered the switch. Every test ends with nothing paused at the port.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/capability_text.h"
#include "pass_through_machine.h"
#include "sim/adapter_drivers.h"
#include "sim/csmi_port.h"
#include "sim/topology.h"
#include "velk/core/Filter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/WriteBackgroundActivity.h"

namespace {

using passthroughtest::Argument;
using passthroughtest::DevicePtr;

constexpr const char* kHbaSep = "HBA:2405799005,S:500605B0000000FE";
constexpr const char* kHbaDrive = "NONQJPD:5000C500000000A1";
constexpr uint64_t kHbaSepAddress = 0x500605B0000000FEull;
constexpr uint64_t kHbaDriveAddress = 0x5000C500000000A1ull;

class HbaBackgroundActivity : public passthroughtest::PassThroughMachine {
protected:
    void TearDown() override
    {
        for (const uint64_t address : {kHbaSepAddress, kHbaDriveAddress}) {
            EXPECT_FALSE(Port()->paused(address)) << std::hex << address << " left paused";
        }
        passthroughtest::PassThroughMachine::TearDown();
    }

    // hba0's CSMI port.
    static std::shared_ptr<sim::CsmiPort> Port()
    {
        const std::optional<sim::DeviceObject> object = sim::storage()->findObject("\\\\.\\Scsi2:");
        return object && object->adapter ? sim::driverOf<sim::CsmiPort>(*object->adapter) : nullptr;
    }

    Core::OperationReturn Switch(const DevicePtr& device, const std::vector<Argument>& arguments)
    {
        return passthroughtest::Perform<Operations::WriteBackgroundActivity>(device, arguments);
    }

    static Argument State(const std::string& state) { return Argument(ATTR_NAME_BACKGROUND_ACTIVITY_STATE, state); }
};

std::vector<std::string> CsmiSent()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command.rfind("CSMI PAUSE", 0) == 0 || record.command.rfind("CSMI RESUME", 0) == 0) {
            sent.push_back(record.command);
        }
    }
    return sent;
}

TEST_F(HbaBackgroundActivity, AProcessorOrDriveIsPausedByAnyStateButTheResumingOne)
{
    const std::string hotPlugFalse = Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, false);
    struct Step {
        std::string state;
        const char* sent;
        bool paused;
    };
    const std::vector<Step> steps = {
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE, "CSMI PAUSE ACTIVITY", true},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, "CSMI RESUME ACTIVITY", false},
        {"ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_RESUME", "CSMI PAUSE ACTIVITY", true},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, "CSMI RESUME ACTIVITY", false},
        {"", "CSMI PAUSE ACTIVITY", true},
        {ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE, "CSMI RESUME ACTIVITY", false},
    };
    for (const auto& [id, address] : {std::pair<const char*, uint64_t>{kHbaSep, kHbaSepAddress},
                                      std::pair<const char*, uint64_t>{kHbaDrive, kHbaDriveAddress}}) {
        const DevicePtr device = Device(id);
        ASSERT_TRUE(device) << id;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(id) + " " + step.state);
            plat::test::requestLog().clear();
            // The hot-plug flag is a controller's: here it changes nothing.
            const Core::OperationReturn result =
                Switch(device, {State(step.state), Argument(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, hotPlugFalse)});
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
            EXPECT_EQ(CsmiSent(), std::vector<std::string>{step.sent});
            EXPECT_EQ(Port()->paused(address), step.paused);
        }
    }
}

TEST_F(HbaBackgroundActivity, WithoutAStateNothingIsSentAndAFailedSendIsStillSuccess)
{
    const DevicePtr sep = Device(kHbaSep);
    ASSERT_TRUE(sep);
    const Core::OperationReturn missing = Switch(sep, {});
    EXPECT_EQ(missing.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    EXPECT_EQ(missing.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_BACKGROUND_ACTIVITY_STATE);
    EXPECT_TRUE(CsmiSent().empty());

    sim::Fault fault;
    fault.match.command = "CSMI PAUSE ACTIVITY";
    fault.action = passthroughtest::SystemError(31);
    plat::test::faults().add(fault);
    EXPECT_EQ(Switch(sep, {State(ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE)}).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(CsmiSent(), std::vector<std::string>{"CSMI PAUSE ACTIVITY"});
    EXPECT_FALSE(Port()->paused(kHbaSepAddress));
}

TEST_F(HbaBackgroundActivity, OnlyControllersAndTheCsmiAdaptersProcessorsAndDrivesAreOffered)
{
    struct Case {
        std::string id;
        bool available;
    };
    const std::vector<Case> cases = {
        {passthroughtest::kCtrl0, true},
        {kHbaSep, true},
        {kHbaDrive, true},
        {"NONQJPD:5000C500000000B1", true},    // behind hba0's expander
        {"AC:2993686580,S:3", false},          // ctrl0's processor
        {passthroughtest::kCtrl0Bay0, false},  // a drive of an array controller
        {"NONQJPD:5000C5001234ABCD", false},   // sas0's drive: not a CSMI adapter
        {"NONQJPD:S4EWNX0N123456", false},     // the NVMe drive
        {"HBA:2405799005", false},             // the adapter itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const DevicePtr device = Device(c.id);
        ASSERT_TRUE(device);
        const Core::FilterReturn verdict =
            Core::ApplyFilter(Operations::WriteBackgroundActivity().GetFilter(), device);
        EXPECT_EQ(verdict.available, c.available);
        if (!c.available) {
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                      ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
    }
}

TEST_F(HbaBackgroundActivity, AProcessorOrDriveIsDescribedWithTheStateAlone)
{
    const std::vector<std::string> stateOnly = {std::string(ATTR_NAME_BACKGROUND_ACTIVITY_STATE) + ": " +
                                                ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE + " " +
                                                ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE};
    for (const char* id : {kHbaSep, kHbaDrive}) {
        SCOPED_TRACE(id);
        const DevicePtr device = Device(id);
        ASSERT_TRUE(device);
        Operations::WriteBackgroundActivity operation;
        EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(device)), stateOnly);
    }
}

}  // namespace
