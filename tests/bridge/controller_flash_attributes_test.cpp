// The flash abilities an array controller reports through the cache: its own
// from its identify data, a drive's immediate flash from the drive's
// identify data, and the firmware a drive's deferred update waits to install.
#include <algorithm>
#include <string>
#include <vector>

#include "external_attributes_machine.h"
#include "os_common/hal/heartbeatStub.h"
#include "platform/deferred_update_script.h"

namespace externaltest {
namespace {

using Api = hal::StorageApiInterface;

class ControllerFlashAttributes : public ExternalAttributesMachine {};

TEST_F(ControllerFlashAttributes, ControllerIdentifyBitsGiveItsFlashAbilities)
{
    struct Case {
        bool immediateFlash, directFlash, largeScripts;
        const char *immediate, *direct, *largeScript;
    };
    const Case cases[] = {
        {false, false, false, "0", "0", "0"},
        {true, false, false, "1", "0", "0"},
        {true, true, true, "1", "1", "1"},
        // Direct flashes count only for a controller that takes immediate ones.
        {false, true, true, "0", "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.immediateFlash << c.directFlash << c.largeScripts);
        Load([&](Description& d) {
            Description& details = Device(d, "ctrl0")["ciss"]["identifyDetails"];
            details["immediateFlash"] = c.immediateFlash;
            details["directFlash"] = c.directFlash;
            details["largeScripts"] = c.largeScripts;
        });
        EXPECT_EQ(Get(kCtrl0, &Api::CtrlAttrImmediate), c.immediate);
        EXPECT_EQ(Get(kCtrl0, &Api::CtrlAttrFlashDirect), c.direct);
        EXPECT_EQ(Get(kCtrl0, &Api::CtrlAttr4KiBPyrel), c.largeScript);
        EXPECT_EQ(Count("BMIC READ 0x11"), 1u) << "one identify fills all three";
        EXPECT_NE(commandLog_.text().find("\nFetching external attribute " + cache_->CtrlAttrImmediate + "\n"),
                  std::string::npos);
        TearDown();
    }
}

TEST_F(ControllerFlashAttributes, FailedControllerIdentifyLeavesTheAbilitiesEmpty)
{
    Load();
    Fail("ctrl0", "BMIC READ 0x11");
    EXPECT_EQ(Get(kCtrl0, &Api::CtrlAttrImmediate), "");
    EXPECT_EQ(Get(kCtrl0, &Api::CtrlAttr4KiBPyrel), "");
    EXPECT_EQ(Count("BMIC READ 0x11"), 2u) << "an empty value is asked for again";
}

TEST_F(ControllerFlashAttributes, DriveIdentifyBitGivesTheDrivesImmediateFlash)
{
    Load([](Description& d) {
        Device(d, "ctrl0bay0")["report"]["extendedFlags"] = {"immediateFlash"};
        Device(d, "ctrl0bay1")["report"]["identifyFails"] = true;
    });
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrImmediate), "1");
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrImmediate), "1");
    EXPECT_EQ(Count("BMIC READ 0x15"), 1u) << "the second read is answered from the cache";
    EXPECT_EQ(Get(kCtrl0Sata, &Api::PhysicalDriveAttrImmediate), "") << "its identify failed";
}

TEST_F(ControllerFlashAttributes, DriveWithoutTheBitTakesNoImmediateFlash)
{
    Load([](Description& d) { Device(d, "ctrl0bay0")["report"]["extendedFlags"] = Description::array(); });
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrImmediate), "0");
}

// The deferred firmware is the revision the waiting script brings, while the
// status word says a script waits (1 written, 2 pending).
TEST_F(ControllerFlashAttributes, DeferredFirmwareIsTheWaitingScriptsRevision)
{
    struct Case {
        bool script;
        int status;  // -1: the script's own status word (1)
        const char* firmware;
    };
    const Case cases[] = {
        {false, -1, ""},
        {true, -1, "B700"},
        {true, 2, "B700"},
        {true, 0, ""},
        {true, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.script << " " << c.status);
        Load();
        if (c.script) {
            scripttest::Script script = scripttest::flashScript(std::vector<uint8_t>(1024, 0x5A), false);
            script.romVersion = "B700";
            const std::vector<uint8_t> bytes = script.bytes();
            hal::HeartbeatStub heartbeat;
            ASSERT_TRUE(cache_->BMIC_WriteDeferredUpdate(kCtrl0Sas, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                         heartbeat));
            if (c.status >= 0) {
                ASSERT_TRUE(cache_->BMIC_SetDeferredUpdateStatus(kCtrl0Sas, static_cast<uint32_t>(c.status)));
            }
        }
        plat::test::requestLog().clear();
        EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrDeferredFirmware), c.firmware);
        EXPECT_EQ(Count("BMIC READ 0x27"), 1u);
        TearDown();
    }
}

// The status block as the controller answers it: a buffer that begins with
// the script's signature holds a script, not a status, and gives no
// deferred firmware. A reply that ends before the revision's last byte (the
// controller reports the short transfer, not its length) gives no revision,
// neither four NULs nor the part it moved.
TEST_F(ControllerFlashAttributes, DeferredFirmwareIsNotReadFromAScript)
{
    struct Case {
        const char* head;
        std::size_t length;
        std::string firmware;
    };
    const Case cases[] = {
        {"\0\0\0\0", 156, "B700"},
        {"rBlC", 156, ""},
        {"rBlD", 156, "B700"},
        {"\0\0\0\0", 92, "B700"},
        {"\0\0\0\0", 60, ""},
        {"\0\0\0\0", 88, ""},
        {"\0\0\0\0", 90, ""},
        {"\0\0\0\0", 91, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.head << " " << c.length);
        std::vector<uint8_t> block(156, 0);
        std::copy(c.head, c.head + 4, block.begin());
        block[8] = 0x02;
        const char revision[] = "B700";
        std::copy(revision, revision + 4, block.begin() + 88);
        block.resize(c.length);
        Load([&](Description& d) {
            Device(d, "ctrl0")["ciss"]["rawReplies"]["managementReads"]["27"] = testsupport::hexText(block);
        });
        EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrDeferredFirmware), c.firmware);
        EXPECT_EQ(Count("BMIC READ 0x27"), 1u);
        TearDown();
    }
}

TEST_F(ControllerFlashAttributes, FailedStatusSenseLeavesTheDeferredFirmwareEmpty)
{
    Load();
    Fail("ctrl0bay0", "BMIC READ 0x27");
    EXPECT_EQ(Get(kCtrl0Sas, &Api::PhysicalDriveAttrDeferredFirmware), "");
}

}  // namespace
}  // namespace externaltest
