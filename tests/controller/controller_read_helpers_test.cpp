// The small functions of the controller information read: the logical-drive
// RAID-level check (through the transports), the cache-operations test, the
// power-mode texts, and the text and capability publication.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controller_machines.h"
#include "sim/scsi_disk.h"
#include "velk/core/Capability.h"
#include "velk/operations/controller/CacheOperationsSupport.h"
#include "velk/operations/controller/LogicalDriveConfigurationCheck.h"
#include "velk/operations/controller/PowerModeValue.h"
#include "velk/operations/controller/PublishTextAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace controllertest;

// Reuses ControllerMachine unchanged so simulated_ is reachable for adding logical drives after
// Build.
class LogicalDriveCheck : public ControllerMachine {};

TEST_F(LogicalDriveCheck, StopsAtTheFirstUnknownRaidLevelAfterTheCountOrAtTheLimit)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint8_t>> drives;  // number, RAID level
        uint16_t count;
        bool failFirstRead;
        bool ok;
        unsigned reads;
    };
    // Traces, with a scan limit of 4. Level 16 at drives 0 and 2 with count 2 reads drives 0, 1
    // and 2 (3 reads). Level 17 at drive 0 stops after 1 read. With count 1, drive 1 completes the
    // count after 2 reads, so drive 2 with level 17 is never read. A failed first read leaves one
    // configured drive, so all 4 numbers are read.
    const Case cases[] = {
        {"no configured drive: nothing sent", {{0, 17}}, 0, false, true, 0},
        {"level 16 is known", {{0, 16}, {2, 5}}, 2, false, true, 3},
        {"level 17 stops the scan", {{0, 17}, {1, 5}}, 2, false, false, 1},
        {"the count reached, later drives are not read", {{1, 5}, {2, 17}}, 1, false, true, 2},
        {"a failed read counts as unconfigured", {{0, 5}, {1, 5}}, 2, true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        // The controller's logical-drive limit bounds the scan when fewer configured drives answer
        // than the count.
        settings.maxLogicalDrives = 4;  // the limit of the scan
        settings.maxPhysicalDrives = 128;
        // Build hands maxLogicalDrives and maxPhysicalDrives from these settings to the
        // ArrayController, which is where the check takes its limit.
        Schema::ArrayController& controller = Build(FamilyProduct(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY), settings);
        for (const auto& [number, level] : c.drives) {
            simulated_->addLogical(number, {0x60, static_cast<uint8_t>(number)},
                                   std::make_shared<sim::ScsiDisk>("volume", sim::ScsiDiskSettings()));
            sim::CissLogicalDriveLayout layout;
            layout.raidLevel = level;
            simulated_->setLayout(number, layout);
        }
        if (c.failFirstRead) {
            sim::Fault fault;
            fault.match.command = "BMIC READ 0x50";
            // nth = 1 fails only the first logical-drive read. The later reads answer normally, so
            // the scan can continue past drive 0.
            fault.match.nth = 1;
            fault.action.error = 31;
            plat::test::faults().add(fault);
        }
        identifytest::ProbeOperation operation;
        EXPECT_EQ(Operations::CheckLogicalDriveConfigurations(operation, controller, c.count), c.ok);
        // Faults are cleared before the next case, whose Build would otherwise meet the leftover
        // fault.
        plat::test::faults().clear();
        const std::vector<std::string> sent = SentCommands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "BMIC READ 0x50"), static_cast<long>(c.reads));
        // The storage-version state must be set exactly when the check returns false, and never on
        // success.
        EXPECT_EQ(controller.HasAttributeValue(ATTR_NAME_CONTROLLER_STATE,
                                               ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION),
                  !c.ok);
    }
}

class CacheOperations : public ControllerMachine {};

TEST_F(CacheOperations, ComeFromPageOneOneThenTheExtendedIdentifyThenTheCacheStatus)
{
    struct Case {
        const char* what;
        Personality personality;
        std::vector<sim::CissControllerSettings::FeaturePage> pages;
        std::optional<uint8_t> mode;  // makes the identify data extended beyond 286
        uint8_t byte286;
        uint8_t cacheStatus210;
        bool supported;
    };
    // Page 1/1 decides whenever pages are offered: bit 2 (0x04) means supported, and 0xFB or an
    // empty page means not. Pages lacking 1/1 give false even with extended identify. Without
    // pages, extended identify decides by bit 7 of byte 286 (clear means supported). Otherwise a
    // non-zero cache status byte 210 decides.
    const Case cases[] = {
        {"page 1/1 bit 2", Personality::FeaturePages, {{1, 1, {0x04}}}, std::nullopt, 0, 0, true},
        {"page 1/1 without bit 2", Personality::FeaturePages, {{1, 1, {0xFB}}}, std::nullopt, 0, 1, false},
        {"empty page 1/1", Personality::FeaturePages, {{1, 1, {}}}, std::nullopt, 0, 1, false},
        {"pages without 1/1: no fall-back", Personality::FeaturePages, {{3, 1, {0x04}}}, uint8_t{0}, 0, 1, false},
        {"extended identify, bit 7 of 286 clear", Personality::IdentifyOnly, {}, uint8_t{0}, 0, 0, true},
        {"extended identify, bit 7 of 286 set", Personality::IdentifyOnly, {}, uint8_t{0}, 0x80, 1, false},
        {"cache status byte 210", Personality::IdentifyOnly, {}, std::nullopt, 0x80, 1, true},
        {"cache status byte 210 zero", Personality::IdentifyOnly, {}, std::nullopt, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissControllerSettings settings;
        settings.featurePages = c.pages;
        settings.controllerMode = c.mode;
        settings.identifyDetails.moreFeatureBits = c.byte286;
        const identifytest::ControllerRead read = Read(WithPersonality(settings, c.personality));
        // A 512-byte zero reply where only byte 210 varies, so the cache-status branch sees
        // nothing else.
        auto cacheStatus = Operations::CacheConfigStatusReply::ZeroFilled(512);
        cacheStatus.bytes()[210] = c.cacheStatus210;
        // pagesAvailable is passed as the integer 1 or 0, which is the form this function takes.
        EXPECT_EQ(Operations::IsCacheOperationsSupported(read.identify, cacheStatus, read.featurePages,
                                                         read.pagesAvailable ? 1 : 0),
                  c.supported);
    }
}

TEST(PowerModeValue, NamesTheFourKnownCodes)
{
    // Codes 0, 1, 2 and 4 each have a text, while 3, 5 and -1 map to an empty string rather than
    // failing.
    const std::pair<int, std::string> cases[] = {
        {0, ATTR_VALUE_POWER_MODE_INVALID},  {1, ATTR_VALUE_POWER_MODE_LOW},
        {2, ATTR_VALUE_POWER_MODE_LOW_AUTOMATED}, {4, ATTR_VALUE_POWER_MODE_PERFORMANT},
        {3, ""}, {5, ""}, {-1, ""},
    };
    for (const auto& [mode, text] : cases) {
        EXPECT_EQ(Operations::GetPowerModeValue(mode), text) << mode;
    }
}

TEST(ControllerReadPublication, TextsArePublishedEvenEmptyAndCapabilitiesHandedOn)
{
    Core::AttributeSource target;
    Operations::PublishTextAttribute(target, ATTR_NAME_FAMILY_ID, "FAMILY");
    // Publishing an empty text after a non-empty one overwrites it: the attribute stays present
    // with "" as its value.
    Operations::PublishTextAttribute(target, ATTR_NAME_FAMILY_ID, "");
    EXPECT_TRUE(target.HasAttribute(ATTR_NAME_FAMILY_ID));
    EXPECT_EQ(target.GetAttributeText(ATTR_NAME_FAMILY_ID), "");

    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    {
        // The child's only local owner is this inner block. A single child surviving under root
        // shows that PublishCapability keeps a reference to it.
        Common::shared_ptr<Core::Capability> child(new Core::Capability());
        Core::CapabilityPublisher::PublishCapability(*root, child);
    }
    ASSERT_NE(root->BeginChildren(), root->EndChildren());
    EXPECT_EQ(std::next(root->BeginChildren()), root->EndChildren());
}

}  // namespace
