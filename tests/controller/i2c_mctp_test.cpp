// The I2C and MCTP side-band of a simulated controller: the support flags
// from feature page 14/3 or, for the models that report no page, from an I2C
// read; and the I2C and MCTP values read as the flags of an earlier read allow.

#include <gtest/gtest.h>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "velk/operations/controller/I2CAndMCTPPublishers.h"
#include "velk/operations/identity/I2CInfoControllers.h"
#include "velk/schema/ModRoot.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Selectors = std::vector<uint32_t>;

// Selectors of the opcode 0x80 reads; SelectorsSent(0x80) rebuilds each one from CDB bytes 2 to 5,
// most significant byte first, so it can be compared with these.
constexpr uint32_t kI2C = 0x10000, kMCTP = 0x20000;
const char* const kModel = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10;  // asked for I2C by name
// A model whose name leads to no I2C read.
const char* const kOtherModel = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30;

// Builds the six expected flags in argument order, On for true and Off for false, so no case built
// with it expects a flag to be absent.
std::vector<Expected> Support(bool i2cSet, bool i2cGet, bool mctpGet, bool mctpSet, bool i2cOn, bool mctpOn) {
    const auto flag = [](const char* name, bool on) { return on ? On(name) : Off(name); };
    return {flag(ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED, i2cSet), flag(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED, i2cGet),
            flag(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED, mctpGet), flag(ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED, mctpSet),
            flag(ATTR_NAME_CONTROLLER_I2C_ENABLED, i2cOn), flag(ATTR_NAME_CONTROLLER_MCTP_ENABLED, mctpOn)};
}

// Side-band replies shared by the cases: address 0x50 is published as "80", and the MCTP bytes
// become EID 8, bus 3, device 0 and function 1.
sim::CissControllerSettings Sideband() {
    sim::CissControllerSettings settings;
    settings.flagReplies.i2cAddress = 0x50;
    settings.flagReplies.i2cClock = 0x0B;  // 400 kHz, stretching
    settings.flagReplies.mctp = {8, 3, 0, 1};
    return settings;
}

// Fixture whose ReadNamed gives the controller a name and a parent before publishing; root_ keeps
// that parent alive during the test and is replaced on each call.
class I2CAndMCTP : public identifytest::IdentifiedController {
protected:
    // The controller hangs below a root, as in a device tree: the model test
    // looks for it among its parent's children.
    identifytest::ControllerRead ReadNamed(const sim::CissControllerSettings& settings, Personality personality,
                                                  const char* name, const std::vector<Attribute>& earlier = {}) {
        identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
        // The name goes on before the earlier attributes; it decides whether the model gets an I2C
        // read.
        read.controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, name));
        root_ = Common::shared_ptr<Core::Device>(new Schema::ModRoot());
        root_->AddDevice(read.controller);
        for (const Attribute& attribute : earlier) read.controller->AddAttribute(attribute);
        // Clearing here leaves only the publisher's reads in the log for SelectorsSent.
        plat::test::requestLog().clear();
        return read;
    }

    Common::shared_ptr<Core::Device> root_;
};

// On page 14 subpage 3, byte 0 = 0x0F turns on the four support flags and byte 1 = 0x03 the two
// enabled flags. Without the page only kModel gets an I2C read: when it answers, I2C set, get and
// enabled turn on, and when it is refused all six are false but the read still shows in the log.
TEST_F(I2CAndMCTP, SupportFlags) {
    sim::CissControllerSettings fullPage = Sideband();
    fullPage.featurePages = {Page(14, 3, {0x0F, 0x03})};
    sim::CissControllerSettings shortPage = Sideband();
    shortPage.featurePages = {Page(14, 3, {0x0F}), Page(14, 4, {0x03})};
    const struct {
        const char* what;
        Personality personality;
        sim::CissControllerSettings settings;
        const char* name;
        bool refuseI2C;
        std::vector<Expected> expected;
        Selectors sent;
    } cases[] = {
        {"the page gives all six; the model is not asked", Personality::FeaturePages, fullPage, kModel, false,
         Support(true, true, true, true, true, true), {}},
        {"a page of one data byte counts as absent", Personality::FeaturePages, shortPage, kOtherModel, false,
         Support(false, false, false, false, false, false), {}},
        {"a model without the page answers the I2C read", Personality::IdentifyOnly, Sideband(), kModel, false,
         Support(true, true, false, false, true, false), {kI2C}},
        {"a model whose I2C read fails", Personality::IdentifyOnly, Sideband(), kModel, true,
         Support(false, false, false, false, false, false), {kI2C}},
        {"another model is not asked", Personality::IdentifyOnly, Sideband(), kOtherModel, false,
         Support(false, false, false, false, false, false), {}},
    };
    for (const auto& c : cases) {
        identifytest::ControllerRead read = ReadNamed(c.settings, c.personality, c.name);
        // Added after ReadNamed, so the identify and page reads are not refused; nth 0 fails every
        // I2C read.
        if (c.refuseI2C) flagtest::Refuse("BMIC READ 0x80", 0);
        Operations::PublishI2CAndMCTPSupport(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.what);
        EXPECT_EQ(flagtest::SelectorsSent(0x80), c.sent) << c.what;
    }
}

// PublishI2CAndMCTPInfo takes only the controller and decides what to read from the flag
// attributes already on it. bothOn, with get support and enabling for each, sends both reads. MCTP
// get support without enabling sends no MCTP read, and no flags send nothing, yet kModel is still
// asked for I2C by its name.
TEST_F(I2CAndMCTP, Values) {
    const auto on = [](const char* name) { return Attribute(name, Operations::FlagValue(name, true)); };
    const std::vector<Attribute> bothOn = {on(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED), on(ATTR_NAME_CONTROLLER_I2C_ENABLED),
                                           on(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED),
                                           on(ATTR_NAME_CONTROLLER_MCTP_ENABLED)};
    const std::vector<Attribute> mctpNotEnabled = {on(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED)};
    const std::vector<Expected> i2cValues = {
        {ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ},
        {ATTR_NAME_CONTROLLER_I2C_ADDRESS, "80"},
        {ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED}};
    const std::vector<Expected> mctpValues = {{ATTR_NAME_CONTROLLER_MCTP_EID, "8"},
                                              {ATTR_NAME_CONTROLLER_MCTP_BUS, "3"},
                                              {ATTR_NAME_CONTROLLER_MCTP_DEVICE, "0"},
                                              {ATTR_NAME_CONTROLLER_MCTP_FUNCTION, "1"}};
    std::vector<Expected> all = i2cValues;
    all.insert(all.end(), mctpValues.begin(), mctpValues.end());
    sim::CissControllerSettings unknownSpeed = Sideband();
    // Clock code 0x06 instead of 0x0B: the speed attribute is left absent and stretching is
    // published as disabled, while the address is still published.
    unknownSpeed.flagReplies.i2cClock = 0x06;
    const struct {
        const char* what;
        sim::CissControllerSettings settings;
        const char* name;
        std::vector<Attribute> earlier;
        std::vector<Expected> expected;
        Selectors sent;
    } cases[] = {
        {"a first read: no support flags yet", Sideband(), kOtherModel, {},
         {Absent(ATTR_NAME_CONTROLLER_I2C_ADDRESS), Absent(ATTR_NAME_CONTROLLER_MCTP_EID)}, {}},
        {"both supported and enabled", Sideband(), kOtherModel, bothOn, all, {kI2C, kMCTP}},
        {"clock speed code 6", unknownSpeed, kOtherModel, bothOn,
         {Absent(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED), {ATTR_NAME_CONTROLLER_I2C_ADDRESS, "80"},
          {ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_DISABLED}},
         {kI2C, kMCTP}},
        {"MCTP supported but not enabled; the model is asked for I2C", Sideband(), kModel, mctpNotEnabled, i2cValues,
         {kI2C}},
    };
    for (const auto& c : cases) {
        identifytest::ControllerRead read = ReadNamed(c.settings, Personality::IdentifyOnly, c.name, c.earlier);
        Operations::PublishI2CAndMCTPInfo(*read.controller);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.what);
        EXPECT_EQ(flagtest::SelectorsSent(0x80), c.sent) << c.what;
    }
}

// A failed I2C read also skips the MCTP one; the values of an earlier read stay.
TEST_F(I2CAndMCTP, AFailedI2CReadSkipsTheMCTPRead) {
    const auto on = [](const char* name) { return Attribute(name, Operations::FlagValue(name, true)); };
    identifytest::ControllerRead read = ReadNamed(
        Sideband(), Personality::IdentifyOnly, kOtherModel,
        {on(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED), on(ATTR_NAME_CONTROLLER_I2C_ENABLED),
         on(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED), on(ATTR_NAME_CONTROLLER_MCTP_ENABLED),
         Attribute(ATTR_NAME_CONTROLLER_MCTP_EID, Core::AttributeValue(static_cast<unsigned char>(7)))});
    flagtest::Refuse("BMIC READ 0x80", 0);
    Operations::PublishI2CAndMCTPInfo(*read.controller);
    flagtest::ExpectAttributes(*read.controller,
                               {Absent(ATTR_NAME_CONTROLLER_I2C_ADDRESS), {ATTR_NAME_CONTROLLER_MCTP_EID, "7"},
                                Absent(ATTR_NAME_CONTROLLER_MCTP_BUS)},
                               "I2C refused");
    // Only the I2C selector is sent, because the refusal stops the MCTP read.
    EXPECT_EQ(flagtest::SelectorsSent(0x80), (Selectors{kI2C}));
}

// The values follow the flags one read late: the first read publishes the
// flags, the next one reads the values.
TEST_F(I2CAndMCTP, TheFlagsOfOneReadSteerTheNext) {
    sim::CissControllerSettings settings = Sideband();
    settings.featurePages = {Page(14, 3, {0x06, 0x03})};
    identifytest::ControllerRead read = ReadNamed(settings, Personality::FeaturePages, kOtherModel);
    // On pass 0 there are no flags yet, so the info publisher sends nothing. The support publisher
    // then adds flags from byte 0 = 0x06 and byte 1 = 0x03, and on pass 1 both the I2C and MCTP
    // reads go out.
    for (int pass = 0; pass < 2; ++pass) {
        plat::test::requestLog().clear();
        Operations::PublishI2CAndMCTPInfo(*read.controller);
        EXPECT_EQ(flagtest::SelectorsSent(0x80), pass == 0 ? Selectors{} : (Selectors{kI2C, kMCTP})) << pass;
        // Publishing support after the info read is what makes the values lag one read behind the
        // flags.
        Operations::PublishI2CAndMCTPSupport(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
    }
    flagtest::ExpectAttributes(*read.controller,
                               {{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "80"}, {ATTR_NAME_CONTROLLER_MCTP_BUS, "3"}},
                               "second read");
}

}  // namespace
