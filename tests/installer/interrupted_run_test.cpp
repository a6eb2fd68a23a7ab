// Whole flash phases on the storage-interface double that a console interrupt
// cuts short: a deferred update queued before the interrupt still takes
// effect at the next reboot, and no power cycle is asked for after one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flash/flash_fixture.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/KestrumStatus.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "selection/filter_tree_fixture.h"
#include "startup_fixture.h"

namespace {

using installertest::exitOf;
using Ostrel::FlashTask;

// WRITE BUFFER mode 0x07 in a drive's mode mask.
constexpr uint32_t kMode07 = 0x08;

// A machine with a management processor and the package (version 1.00) in
// C:\: array controller C1, a listed CPLD model at CPLD revision 1, which
// queues its update for the next reboot, and the maker's drives D1 and D2
// behind host bus adapter H1, flashed at once.
class InterruptedRun : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        installertest::useMachine(true);
        installertest::writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
        storageInterfaceObject() = &api;

        controller("C1");
        api.set("C1", api.CtrlAttrSubSystemIdHex, "E0B10201");
        api.set("C1", api.CtrlAttrCPLDRevision, "1");
        api.set("C1", api.CtrlCacheAttrStatus, api.CtrlCacheAttrStatusValueOk);
        image(flashtest::firmwareFileName("ctrl", "", "1.00"), "CTRL-IMAGE");
        hba("H1");
        for (const std::string id : {"D1", "D2"}) {
            drive(id, "H1", api.PhysicalDriveAttrInterfaceValueSAS, "0.90");
            api.set(id, api.AttrType, api.NonKorvexDriveAttrNameType);
            api.set(id, api.PhysicalDriveAttrModel, "XQ MODEL1");
            api.set(id, api.PhysicalDriveAttrSPCRev, "6");
            api.set(id, api.PhysicalDriveAttrTFWDL, "0");
            api.set(id, api.PhysicalDriveAttrActivateUcode, "0");
            api.set(id, api.PhysicalDriveAttrImmediate, "1");
            api.set(id, api.PhysicalDriveAttrFastWrBufModes, std::to_string(kMode07));
            api.device(id).inquiry.assign(96, 0);
            api.device(id).revisionAfterDownload = "1.00";
        }
        image(flashtest::firmwareFileName("disk", "MODEL1", "1.00"), std::string(4096, 'i'));
        build();
        static_cast<hal::FlashDeviceBase*>(node("C1"))->flashKind = hal::FlashKindDeferred;
        static_cast<hal::FlashDeviceBase*>(node("D1"))->flashKind = hal::FlashKindImmediate;
        static_cast<hal::FlashDeviceBase*>(node("D2"))->flashKind = hal::FlashKindImmediate;
    }

    void TearDown() override
    {
        finish();
        storageInterfaceObject() = nullptr;
        FlashTask::interruptRequested = false;
        plat::test::resetMachine();
    }

    static void image(const std::string& name, const std::string& bytes)
    {
        installertest::writeFile(u"C:\\" + std::u16string(name.begin(), name.end()), bytes);
    }

    // A new run's installer, ready to flash, with the channel open.
    void start()
    {
        finish();
        logger = std::make_unique<installertest::TestLogger>();
        installer = std::make_unique<installertest::TestInstaller>(logger.get());
        installer->registerOptions();
        char host[] = "host";
        char* argv[] = {host};
        installer->parseArguments(1, argv);
        installer->readComponentXml();
        installer->openChannel();
    }

    void finish()
    {
        if (installer) {
            installer->closeChannel();
            installer.reset();
        }
    }

    std::string engineeringLog() const { return logger->engineeringLog()->getHistory(); }

    plat::test::VirtualClockScope clock;
    std::unique_ptr<installertest::TestLogger> logger;
    std::unique_ptr<installertest::TestInstaller> installer;
};

TEST_F(InterruptedRun, ADeferredUpdateQueuedBeforeTheInterruptStillNeedsTheReboot)
{
    struct Case {
        const char* interruptAt;  // the device whose pre-flash check meets the interrupt
        std::vector<std::string> devices;
        int32_t status;
        std::string message;
        int32_t external;
        size_t powerCycleRequests;
    };
    const Case cases[] = {
        // Uninterrupted: C1's queued update wants its CPLD power cycle.
        {"", {"C1", "D1", "D2"}, 21, "Deferred flashes will be performed on next system reboot", 2, 1},
        // C1 queued its update before the interrupt stopped the drives.
        {"C1", {"C1", "D1", "D2"}, 101, "Flashing interrupted", 2, 0},
        // D1 was flashed at once, D2 stopped: nothing waits for a reboot.
        {"D1", {"D1", "D2"}, 102, "Flashing interrupted", 3, 0},
    };
    Ostrel::KestrumStatus map;
    map.initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("interrupt at ") + c.interruptAt);
        start();
        sim::requestLog().clear();
        const std::string at = c.interruptAt;
        api.onReenumerateDevice = [at](const std::string& id) {
            if (id == at) {
                FlashTask::interruptHandler(2);
            }
        };
        installer->candidateSet() = setOf(c.devices);

        testing::internal::CaptureStderr();
        const auto [status, details] = exitOf([&] { installer->flash(); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << details;
        EXPECT_NE(details.find(c.message), std::string::npos) << details;
        EXPECT_EQ(map.map(status), c.external);
        EXPECT_EQ(installertest::requestCount("BrlCiSend"), c.powerCycleRequests);
        EXPECT_EQ(engineeringLog().find("AUX Power Cycle is required.") != std::string::npos,
                  c.powerCycleRequests != 0);
        EXPECT_FALSE(FlashTask::interruptRequested);
    }
}

} // namespace
