// The controller information read on simulated controllers: which commands
// it sends in which order and under which conditions, what a failed command
// stops, the states it sets and which one stands, and what it publishes
// itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controller_machines.h"
#include "sim/scsi_disk.h"
#include "velk/core/Capability.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#include "velk/operations/identity/ControllerInformationReadRows.h"
#include "velk/operations/write/WriteBusRescanType.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace controllertest;
using Operations::ReadArrayControllerInfo;

// Command names as the request log records them, compared against SentCommands() output.
const std::string kIdentify = "BMIC READ 0x11";
const std::string kFeaturePages = "BMIC READ 0x61";
const std::string kExpansion = "BMIC READ 0x59";
const std::string kSubsystem = "BMIC READ 0x66";
const std::string kCacheStatus = "BMIC READ 0xC1";
const std::string kParameters = "BMIC READ 0x64";
const std::string kSurface = "BMIC READ 0x70";
const std::string kMnp = "BMIC READ 0x72";

unsigned Count(const std::vector<std::string>& sent, const std::string& command)
{
    // Counts exact matches only; a command with a different opcode text never counts.
    return static_cast<unsigned>(std::count(sent.begin(), sent.end(), command));
}

// Whether `expected` appears in `sent` in this order (other commands between).
bool InOrder(const std::vector<std::string>& sent, const std::vector<std::string>& expected)
{
    // Checks that expected is a subsequence of sent. Each search resumes one past the previous
    // match, so a repeated expected command needs two sends. For example, sent {A,B,A} matches
    // {B,A} but not {B,B}.
    auto it = sent.begin();
    for (const std::string& command : expected) {
        it = std::find(it, sent.end(), command);
        if (it == sent.end()) {
            return false;
        }
        ++it;
    }
    return true;
}

// The commands sent after the last one of that name.
std::vector<std::string> After(const std::vector<std::string>& sent, const std::string& command)
{
    // Searches from the back for the last send. last.base() points one past it, so the result
    // starts at the command after that send. For example, sent {X,Y,X,Z} with X gives {Z}. When
    // the command was never sent, the whole list is returned.
    const auto last = std::find(sent.rbegin(), sent.rend(), command);
    return last == sent.rend() ? sent : std::vector<std::string>(last.base(), sent.end());
}

void FailEvery(const std::string& command)
{
    // No nth is set, unlike the single-shot fault in the helper tests. Callers clear faults right
    // after the read so Build in the next case is unaffected.
    sim::Fault fault;
    fault.match.command = command;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
}

// The outcome a read should leave. state empty means the controller-state attribute must be
// absent, not merely empty.
struct State {
    const char* status;
    std::optional<std::string> state;  // absent: no state
};

void ExpectState(const Core::Device& controller, const State& expected)
{
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_STATUS), expected.status);
    if (expected.state) {
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CONTROLLER_STATE), *expected.state);
    } else {
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_CONTROLLER_STATE))
            << controller.GetAttributeText(ATTR_NAME_CONTROLLER_STATE);
    }
}

// OK means both an OK status and no controller-state attribute at all.
const State kOk{ATTR_VALUE_STATUS_OK, std::nullopt};
const State kCommunicationError{ATTR_VALUE_STATUS_NOT_OK, ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR};

class ControllerRead : public ControllerMachine {
protected:
    Core::OperationReturn Read(Schema::ArrayController& controller)
    {
        // Runs the fixture's single operation object. Context set on it with SetReenumerateContext
        // applies to every read until it is reset.
        return operation_.visit(controller);
    }

    ReadArrayControllerInfo operation_;
};

TEST_F(ControllerRead, IsAReadOfBothPassesNamedForArrayControllers)
{
    EXPECT_EQ(operation_.GetName(), "OPERATION_READ_ARRAY_CONTROLLER_INFO");
    EXPECT_EQ(operation_.GetKind(), Core::DeviceOperation::KIND_READ);
    // A run mask of 15 is what the test's name takes as a read in both passes.
    EXPECT_EQ(operation_.GetRunMask(), 15);
    Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, Personality::IdentifyOnly);
    Read(dynamic_cast<Schema::ArrayController&>(*controller_));
    // The RAID levels the controller allows, from what the read published.
    const Common::shared_ptr<Core::Capability> capability = operation_.GetCapability(controller_);
    // A non-empty child list shows the capability was filled from the attributes the read just
    // published.
    ASSERT_TRUE(capability);
    EXPECT_NE(capability->BeginChildren(), capability->EndChildren());
}

TEST_F(ControllerRead, SendsItsReadsInOrderUnderTheirConditions)
{
    struct Case {
        const char* what;
        std::string family;
        Personality personality;
        std::optional<uint8_t> mode;
        std::vector<std::string> expected;  // in this order
        std::vector<std::string> absent;
    };
    const std::vector<std::string> all = {kSubsystem, kCacheStatus, kParameters, kSurface, kMnp};
    // TOSKARY with pages sends the full sequence, and identify-only drops the feature pages.
    // ZMX_DRAVIK drops the MNP read. A kHbaMode controller drops surface and MNP. The unknown
    // family stops after the identity reads and is marked NOT_RECOGNIZED instead of OK.
    const Case cases[] = {
        {"RAID controller with feature pages", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         Personality::FeaturePages, std::nullopt, {kIdentify, kFeaturePages, kSubsystem, kCacheStatus, kParameters, kSurface, kMnp}, {}},
        {"RAID controller, identify only", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, Personality::IdentifyOnly,
         std::nullopt, {kIdentify, kSubsystem, kCacheStatus, kParameters, kSurface, kMnp}, {kFeaturePages}},
        {"ZMX_DRAVIK: no MNP status", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, Personality::IdentifyOnly,
         std::nullopt, {kIdentify, kSubsystem, kCacheStatus, kParameters, kSurface}, {kMnp}},
        {"HBA mode: no RAID features, no surface or MNP status", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         Personality::FeaturePages, kHbaMode, {kIdentify, kFeaturePages, kSubsystem, kCacheStatus, kParameters},
         {kSurface, kMnp}},
        {"unknown family: identity only", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN, Personality::FeaturePages,
         std::nullopt, {kIdentify, kFeaturePages}, {kExpansion, kSubsystem, kCacheStatus, kParameters, kSurface, kMnp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.controllerMode = c.mode;
        Schema::ArrayController& controller = Build(c.family, c.personality, settings);
        EXPECT_TRUE(Read(controller).IsSuccess());
        const std::vector<std::string> sent = SentCommands();
        ASSERT_FALSE(sent.empty());
        // Identify must be the first command of every read, before any conditional one.
        EXPECT_EQ(sent.front(), kIdentify);
        EXPECT_TRUE(InOrder(sent, c.expected)) << testing::PrintToString(sent);
        for (const std::string& command : c.absent) {
            EXPECT_EQ(Count(sent, command), 0u) << command;
        }
        // Every known family ends OK. The unknown family ends NOT_OK with
        // CONTROLLER_NOT_RECOGNIZED, although the read itself still succeeds.
        ExpectState(controller, c.family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN
                                    ? State{ATTR_VALUE_STATUS_NOT_OK,
                                            std::string(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED)}
                                    : kOk);
    }
}

TEST_F(ControllerRead, AFailedBoundReadStopsTheLaterOnesAndLeavesACommunicationError)
{
    // The reads whose failure fails the whole read, listed in the order they are sent.
    const std::vector<std::string> bound = {kSubsystem, kCacheStatus, kParameters, kSurface, kMnp};
    // Each bound read is failed in turn, in both personalities.
    for (std::size_t failing = 0; failing < bound.size(); ++failing) {
        for (const Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
            SCOPED_TRACE(bound[failing] + ", " + identifytest::Name(personality));
            sim::CissControllerSettings settings;
            settings.information.vendorId = "SIMVEND";
            Schema::ArrayController& controller =
                Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality, settings);
            // The fault is added after Build, so the discovery identify and feature-page reads
            // inside Build go through normally.
            FailEvery(bound[failing]);
            const Core::OperationReturn result = Read(controller);
            plat::test::faults().clear();

            EXPECT_FALSE(result.IsSuccess());
            ExpectState(controller, kCommunicationError);
            // Only sends after the failing command's last attempt are examined. None of the later
            // bound reads may appear there.
            const std::vector<std::string> later = After(SentCommands(), bound[failing]);
            for (std::size_t next = failing + 1; next < bound.size(); ++next) {
                EXPECT_EQ(Count(later, bound[next]), 0u) << bound[next];
            }
            // Identity still comes after a failure.
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CONTROLLER_VENDOR_ID), "SIMVEND ");
            EXPECT_FALSE(controller.GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
        }
    }
}

TEST_F(ControllerRead, TheLastStateSetStands)
{
    struct Case {
        const char* what;
        Product product;
        std::string firmware;
        bool zmr;
        std::optional<uint8_t> mode;
        std::optional<uint8_t> raidLevel;  // of logical drive 0
        bool failSubsystem;
        State expected;
    };
    // TOSKARY products stand for models outside the 2.04 upgrade list; the first listed upgrade
    // model stands for one on it.
    const Product toskary = FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    const Product marrowen = NamedProduct(Operations::Firmware204UpgradeModels[0]);
    const std::string upgrade = ATTR_VALUE_CONTROLLER_STATE_MARROWEN_204_FIRMWARE_NEEDS_UPGRADE;
    const std::string zmr = ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE;
    const std::string mode = ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE;
    const std::string storageMod = ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION;
    // Each later check overwrites the state of an earlier one. Firmware 2.04 on a listed model
    // asks for an upgrade unless an unknown mode follows. ZMR mode is replaced by the
    // storage-version state for RAID level 17, or by a communication error when the subsystem read
    // fails. The version compare is textual, so "2.040" and "2.4" pass.
    const Case cases[] = {
        {"firmware 2.04 of a listed model", marrowen, "2.04", false, std::nullopt, std::nullopt, false,
         {ATTR_VALUE_STATUS_NOT_OK, upgrade}},
        {"firmware 2.05 of a listed model", marrowen, "2.05", false, std::nullopt, std::nullopt, false, kOk},
        // The version is compared as text, not as a number.
        {"firmware 2.040 of a listed model", marrowen, "2.040", false, std::nullopt, std::nullopt, false, kOk},
        {"firmware 2.4 of a listed model", marrowen, "2.4", false, std::nullopt, std::nullopt, false, kOk},
        {"firmware 2.04 of another model", toskary, "2.04", false, std::nullopt, std::nullopt, false, kOk},
        {"ZMR mode", toskary, "2.60", true, std::nullopt, std::nullopt, false, {ATTR_VALUE_STATUS_NOT_OK, zmr}},
        {"unknown controller mode after 2.04", marrowen, "2.04", false, uint8_t{2}, std::nullopt, false,
         {ATTR_VALUE_STATUS_NOT_OK, mode}},
        {"RAID level 16 is known", toskary, "2.60", false, std::nullopt, uint8_t{16}, false, kOk},
        {"RAID level 17 after ZMR mode", toskary, "2.60", true, std::nullopt, uint8_t{17}, false,
         {ATTR_VALUE_STATUS_NOT_OK, storageMod}},
        {"communication error after ZMR mode", toskary, "2.60", true, std::nullopt, std::nullopt, true,
         kCommunicationError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.firmware = c.firmware;
        settings.information.zmrMode = c.zmr;
        settings.controllerMode = c.mode;
        Schema::ArrayController& controller = Build(c.product, settings);
        if (c.raidLevel) {
            // Logical drive 0 carries the case's RAID level so the logical-drive check runs during
            // the read.
            simulated_->addLogical(0, {0x60, 1}, std::make_shared<sim::ScsiDisk>("volume0", sim::ScsiDiskSettings()));
            sim::CissLogicalDriveLayout layout;
            layout.raidLevel = *c.raidLevel;
            simulated_->setLayout(0, layout);
        }
        if (c.failSubsystem) {
            FailEvery(kSubsystem);
        }
        // The result is ignored here; only the state left on the controller matters.
        Read(controller);
        plat::test::faults().clear();
        ExpectState(controller, c.expected);
    }
}

}  // namespace

namespace {

// A failed identify leaves the operation result as success, yet the state becomes a communication
// error. None of the reads that depend on identify is sent.
TEST_F(ControllerRead, AControllerThatDoesNotAnswerItsBaseReadsIsNotOk)
{
    for (const Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        SCOPED_TRACE(identifytest::Name(personality));
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality);
        FailEvery(kIdentify);
        const Core::OperationReturn result = Read(controller);
        plat::test::faults().clear();

        // The result stays as the bound reads leave it; none was sent.
        EXPECT_TRUE(result.IsSuccess());
        ExpectState(controller, kCommunicationError);
        const std::vector<std::string> sent = SentCommands();
        for (const std::string& command : {kFeaturePages, kExpansion, kSubsystem, kCacheStatus, kSurface, kMnp}) {
            EXPECT_EQ(Count(sent, command), 0u) << command;
        }
        // Nothing from a zero identify buffer, but the marketing name.
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_RECOVERY_ROM_SUPPORTED));
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_MAX_LOGICAL_VOLUMES));
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_PMS_RUNNING));
        EXPECT_FALSE(controller.GetAttributeText(ATTR_NAME_MARKETING_NAME).empty());
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY),
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    }

    // Feature pages announced but unanswered: the read goes on, the
    // controller is not OK.
    Schema::ArrayController& controller =
        Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, Personality::FeaturePages);
    // When feature pages are announced but unanswered, later reads continue (MNP is still sent
    // once), but cache operations fall to FALSE and the state is a communication error.
    FailEvery(kFeaturePages);
    EXPECT_TRUE(Read(controller).IsSuccess());
    plat::test::faults().clear();
    ExpectState(controller, kCommunicationError);
    EXPECT_EQ(Count(SentCommands(), kMnp), 1u);
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED),
              ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_FALSE);

    // The next read that is answered makes it OK again.
    Read(controller);
    // Faults were cleared before this second read, and its success replaces the error state with
    // OK, with no state attribute left.
    ExpectState(controller, kOk);
}

TEST_F(ControllerRead, ADeferredUpdateVersionTheFirmwareStopsReportingIsGone)
{
    sim::CissControllerSettings settings;
    settings.identifyDetails.ddffVersion = "0102";
    settings.identifyDetails.firmwareBuild = 77;
    const Product product = FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    Schema::ArrayController& controller = Build(product, settings);
    Read(controller);
    // Firmware that reports DDFF version "0102" and a build number gets both published.
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_DDFF_VERSION), ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA);
    EXPECT_TRUE(controller.HasAttribute(ATTR_NAME_FIRMWARE_BUILD));

    // New firmware on the same controller reports neither.
    Machine(product, sim::CissControllerSettings());
    Read(controller);
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_DDFF_VERSION));
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_FIRMWARE_BUILD));
}

TEST_F(ControllerRead, TheBottomUpPassSendsTheBaseReadsAndPublishesNothing)
{
    for (const Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        SCOPED_TRACE(identifytest::Name(personality));
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality);
        // Uses a context built with 2, the pass the test's name calls bottom-up. The default
        // context is restored right after, because operation_ is shared by every read in the
        // fixture.
        operation_.SetReenumerateContext(Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(2)));
        EXPECT_TRUE(Read(controller).IsSuccess());
        operation_.SetReenumerateContext(Core::GetDefaultReenumerateContext());
        const std::vector<std::string> expected =
            personality == Personality::FeaturePages ? std::vector<std::string>{kIdentify, kFeaturePages}
                                                     : std::vector<std::string>{kIdentify};
        // Exact equality: the bottom-up pass sends only identify, plus feature pages when offered,
        // and publishes neither status nor family.
        EXPECT_EQ(SentCommands(), expected);
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_STATUS));
        EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
    }
}

TEST_F(ControllerRead, PublishesTheControllersIdentity)
{
    struct Case {
        Product product;
        const char* family;
        const char* adapterType;
    };
    // Models from the host-bus-adapter lists get the PLEXOR adapter type, other TOSKARY, SULVANE
    // and PELVANE products get KORVEX, and the unknown family gets the generic array-controller
    // type. All of them publish an OEM id.
    const Case cases[] = {
        {NamedProduct(Operations::ToskaryHostBusAdapterModels[0]), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         ATTR_VALUE_ADAPTER_TYPE_PLEXOR},
        {FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         ATTR_VALUE_ADAPTER_TYPE_KORVEX},
        {NamedProduct(Operations::SulvaneHostBusAdapterModels[12]), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE,
         ATTR_VALUE_ADAPTER_TYPE_PLEXOR},
        {NamedProduct(ATTR_VALUE_CONTROLLER_NAME_SULVANE_14), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE,
         ATTR_VALUE_ADAPTER_TYPE_KORVEX},
        {FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE,
         ATTR_VALUE_ADAPTER_TYPE_KORVEX},
        {FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN), ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product.nameCode);
        Schema::ArrayController& controller = Build(c.product, sim::CissControllerSettings());
        Read(controller);
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY), c.family);
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_ADAPTER_TYPE), c.adapterType);
        EXPECT_TRUE(controller.HasAttribute(ATTR_NAME_CONTROLLER_OEM_ID));
    }
}

TEST_F(ControllerRead, PublishesWhatTheIdentifyDataSays)
{
    struct Case {
        const char* what;
        Personality personality;
        sim::CissControllerSettings::InformationRead information;
        std::optional<uint32_t> identifySize;
        std::vector<std::pair<const char*, std::string>> expected;  // empty text: absent
    };
    sim::CissControllerSettings::InformationRead ids;
    ids.vendorId = "VEND";
    ids.productId = "PRODUCT";
    ids.pmsRunning = true;
    // IDs are space-padded: "VEND" to 8 characters and "PRODUCT" to 16. A reply of 208 valid bytes
    // publishes neither id, and empty ids are left out while PMS running is still published as
    // FALSE.
    const Case cases[] = {
        {"ids of a long identify reply", Personality::IdentifyOnly, ids, std::nullopt,
         {{ATTR_NAME_CONTROLLER_VENDOR_ID, "VEND    "},
          {ATTR_NAME_CONTROLLER_PRODUCT_ID, "PRODUCT         "},
          {ATTR_NAME_PMS_RUNNING, ATTR_VALUE_PMS_RUNNING_TRUE}}},
        {"a reply of 208 bytes of valid data has no ids", Personality::FeaturePages, ids, 208u,
         {{ATTR_NAME_CONTROLLER_VENDOR_ID, ""}, {ATTR_NAME_CONTROLLER_PRODUCT_ID, ""}}},
        {"empty ids are left out", Personality::IdentifyOnly, {}, std::nullopt,
         {{ATTR_NAME_CONTROLLER_VENDOR_ID, ""}, {ATTR_NAME_PMS_RUNNING, ATTR_VALUE_PMS_RUNNING_FALSE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.information = c.information;
        settings.identifySize = c.identifySize;
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, c.personality, settings);
        Read(controller);
        for (const auto& [name, text] : c.expected) {
            if (text.empty()) {
                EXPECT_FALSE(controller.HasAttribute(name)) << name;
            } else {
                EXPECT_EQ(controller.GetAttributeText(name), text) << name;
            }
        }
    }
}

TEST_F(ControllerRead, PublishesTheFamilyIdAndPowerDrawWhereTheControllerReportsThem)
{
    struct Case {
        const char* what;
        Personality personality;
        std::vector<sim::CissControllerSettings::FeaturePage> pages;
        std::optional<uint8_t> mode;  // makes the identify data extended beyond 286
        std::string familyId;         // empty: absent
        std::string power;            // empty: absent
    };
    // With page 12/1, byte 3 value 0x02 publishes the family id padded to 32 characters (8 plus 24
    // spaces), and 0x00 leaves it out. The power draw of 7500 is published with pages or with
    // extended identify, but not with identify that is not extended.
    const Case cases[] = {
        {"family id supported (page 12/1)", Personality::FeaturePages, {{12, 1, {0, 0, 0, 0x02}}}, std::nullopt,
         "FAMILY-7" + std::string(24, ' '), "7500"},
        {"family id not supported", Personality::FeaturePages, {{12, 1, {0, 0, 0, 0x00}}}, std::nullopt, "", "7500"},
        {"extended identify: the power draw", Personality::IdentifyOnly, {}, kRaidMode, "", "7500"},
        {"identify not extended: no power draw", Personality::IdentifyOnly, {}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.featurePages = c.pages;
        settings.controllerMode = c.mode;
        settings.information.familyId = "FAMILY-7";
        settings.settingsReplies.powerMilliwatts = 7500;
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, c.personality, settings);
        Read(controller);
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_FAMILY_ID), c.familyId);
        EXPECT_EQ(controller.HasAttribute(ATTR_NAME_FAMILY_ID), !c.familyId.empty());
        EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_CONTROLLER_CURRENT_POWER_MW), c.power);
        EXPECT_EQ(controller.HasAttribute(ATTR_NAME_CONTROLLER_CURRENT_POWER_MW), !c.power.empty());
    }
}

TEST_F(ControllerRead, ReadsTheExpansionAbilitiesWhereTheControllerReportsThem)
{
    sim::CissControllerSettings::InformationRead::ExpansionAbility abilities;
    // Stripe migration and volume extension are left unset, so a read expansion reply publishes
    // them as FALSE while expansion and RAID migration read TRUE.
    abilities.volumeExpansion = true;
    abilities.raidMigration = true;
    abilities.powerlessTransformation = true;
    abilities.transformationCacheSize = 4096;
    struct Case {
        const char* what;
        Personality personality;
        std::vector<sim::CissControllerSettings::FeaturePage> pages;
        bool read;
    };
    // Without pages, identify bit 22 triggers the expansion read. With pages, only page 4/1 bit 0
    // does: a missing 4/1 page suppresses the read whatever identify says.
    const Case cases[] = {
        {"identify bit 22", Personality::IdentifyOnly, {}, true},
        {"page 4/1 bit 0", Personality::FeaturePages, {{4, 1, {0x01}}}, true},
        {"page 4/1 without bit 0", Personality::FeaturePages, {{4, 1, {0x00}}}, false},
        {"pages without 4/1, whatever identify says", Personality::FeaturePages, {{4, 2, {0x01}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.information.expansion = abilities;
        settings.featurePages = c.pages;
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, c.personality, settings);
        Read(controller);
        EXPECT_EQ(Count(SentCommands(), kExpansion), c.read ? 1u : 0u);
        EXPECT_EQ(controller.IsPowerlessTransformationSupported(), c.read);
        EXPECT_EQ(controller.GetTransformationCacheSize(), c.read ? 4096u : 0u);
        if (c.read) {
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION),
                      ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXPANSION_TRUE);
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SENSE_SUPPORT_STRIPE_MIGRATION),
                      ATTR_VALUE_SENSE_SUPPORT_STRIPE_MIGRATION_FALSE);
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION),
                      ATTR_VALUE_SENSE_SUPPORT_RAID_MIGRATION_TRUE);
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SENSE_SUPPORT_VOLUME_EXTENSION),
                      ATTR_VALUE_SENSE_SUPPORT_VOLUME_EXTENSION_FALSE);
        } else {
            EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION));
        }
    }

    // A failed read writes none of its outputs.
    sim::CissControllerSettings settings;
    settings.information.expansion = abilities;
    Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, Personality::IdentifyOnly, settings);
    // Unlike the bound reads, a failed expansion read leaves the read successful and the state OK.
    // It only withholds its own outputs.
    FailEvery(kExpansion);
    EXPECT_TRUE(Read(controller).IsSuccess());
    plat::test::faults().clear();
    EXPECT_FALSE(controller.IsPowerlessTransformationSupported());
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION));
    ExpectState(controller, kOk);
}

TEST_F(ControllerRead, TheEncryptionLockoutConcernsOneModelOnly)
{
    // Only EncryptionConfigLockoutModel gets the lockout. SULVANE_14 with the same zero byte 282
    // must not.
    for (const std::string& nameCode : {std::string(Operations::EncryptionConfigLockoutModel),
                                       std::string(ATTR_VALUE_CONTROLLER_NAME_SULVANE_14)}) {
        SCOPED_TRACE(nameCode);
        Schema::ArrayController& controller = Build(NamedProduct(nameCode), sim::CissControllerSettings());
        Read(controller);
        // Byte 282 bit 0 clear: encryption may not be configured.
        EXPECT_EQ(controller.HasAttributeValue(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT, ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE),
                  nameCode == Operations::EncryptionConfigLockoutModel);
    }
}

TEST_F(ControllerRead, TheEncryptionLockoutGoesOnceTheControllerAllowsConfiguration)
{
    const Product product = NamedProduct(Operations::EncryptionConfigLockoutModel);
    Schema::ArrayController& controller = Build(product, sim::CissControllerSettings());
    Read(controller);
    ASSERT_TRUE(controller.HasAttributeValue(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT, ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE));
    // The same controller read again with byte 282 bit 0 set.
    sim::CissControllerSettings allowing;
    // Setting bit 0 of byte 282 on the replacement machine lets the next read remove the lockout
    // attribute from the same controller.
    allowing.flagReplies.encryptionStatus282 = 1;
    Machine(product, allowing);
    Read(controller);
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT));
}

TEST_F(ControllerRead, RescansTheBusOnlyWhenBothFlagsAllowIt)
{
    // Each call builds a fresh machine and writes the rescan type on the root before reading. It
    // then counts SCSI_RESCAN_BUS records in the request log that Build cleared.
    const auto rescansWith = [this](const char* rescanType) {
        Operations::WriteBusRescanType write;
        write.AddArgument(Core::DeviceOperation::Argument(
            Core::DeviceOperation::EnAction(8), Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_BUS_RESCAN_TYPE, rescanType)));
        Schema::ArrayController& controller = Build(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, Personality::IdentifyOnly);
        EXPECT_TRUE(write.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
        Read(controller);
        unsigned count = 0;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            count += record.transport == "SCSI_RESCAN_BUS" ? 1 : 0;
        }
        return count;
    };
    // DISCOVERY_DISABLED yields no rescan, while ALL_ENABLED yields exactly one.
    EXPECT_EQ(rescansWith(ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED), 0u);
    EXPECT_EQ(rescansWith(ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED), 1u);
}

}  // namespace
