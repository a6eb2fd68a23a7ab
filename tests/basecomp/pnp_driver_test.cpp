// Plug-and-play driver installation: the staged files and their compressed
// variants, the staging directory, and the driver updates asked of
// "newdev.dll".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/basecomp/PnPDriver.h"
#include "component_fixture.h"
#include "device_nodes.h"
#include "installer/startup_fixture.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/newdev.h"
#include "platform/newdev_testing.h"
#include "sim/modules.h"

namespace {

using basecomptest::narrow;
using installertest::readFile;
using installertest::writeFile;

// Inherits every constructor and makes the protected hardware id and staged file lists public, so
// the tests can read what the driver collected.
class TestPnPDriver : public CWin2000PnPDriver {
public:
    using CWin2000PnPDriver::CWin2000PnPDriver;
    using CWin2000PnPDriver::hardwareIds_;
    using CWin2000PnPDriver::stagedFiles_;
};

// Converts a list of CStr to narrow strings, so EXPECT_EQ can compare whole lists and print them
// when they differ.
std::vector<std::string> texts(const std::vector<CStr>& list)
{
    std::vector<std::string> out;
    for (const CStr& text : list) {
        out.push_back(narrow(text));
    }
    return out;
}

class PnPDriver : public basecomptest::ComponentMachine {
protected:
    void SetUp() override
    {
        ComponentMachine::SetUp();
        // The machine gets one device whose hardware id list holds "PCI\\VEN_1590&DEV_0001". The
        // install tests expect an update for that id to succeed and one for "DEV_0009" to fail.
        ASSERT_TRUE(basecomptest::useDevices({{"PCI\\VEN_1590&DEV_0001\\1", {"PCI\\VEN_1590&DEV_0001"}, "1.0"}}));
        // The module directory and the current directory are both the
        // package folder, the drive's root here.
        writeFile(u"C:\\kdrv.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nCatalogFile.nt=kdrv.cat\r\n"
                                   "[Kdrv_Inst]\r\nCopyFiles=Kdrv.Files, @kdrv.dll, Missing.List\r\n"
                                   "[Kdrv.Files]\r\nkdrv.sys\r\nrenamed.sys,source.sys\r\n"
                                   "[DestinationDirs]\r\nDefaultDestDir=12\r\n");
        // Each file holds its own path as text, so every staged copy can be matched to exactly one
        // original.
        for (const char16_t* file : {u"C:\\kdrv.cat", u"C:\\kdrv.dll", u"C:\\kdrv.sys", u"C:\\source.sys"}) {
            writeFile(file, narrow(file));
        }
    }
};

// The expected list traces the compressed-name rule. An extension of three or more characters has
// its last character replaced ("driver.sys" to "driver.sy_", "b.long" to "b.lon_"). A shorter one
// gets '_' appended ("a.in" to "a.in_"), and a name without a dot gets "._". The repeated
// "driver.sys" adds nothing, while "Driver.sys" is kept, so the duplicate check is case-sensitive.
// The empty name and nullptr still return 1 but add no entry.
TEST_F(PnPDriver, StagedNamesAddTheirCompressedVariantOnce)
{
    TestPnPDriver driver(u"x.inf", 0);
    for (const char16_t* name : {u"driver.sys", u"a.in", u"noext", u"driver.sys", u"", u"Driver.sys", u"b.long"}) {
        EXPECT_EQ(driver.AddStagedFile(name), 1);
    }
    EXPECT_EQ(driver.AddStagedFile(nullptr), 1);
    EXPECT_EQ(texts(driver.stagedFiles_),
              (std::vector<std::string>{"driver.sys", "driver.sy_", "a.in", "a.in_", "noext", "noext._", "Driver.sys",
                                        "Driver.sy_", "b.long", "b.lon_"}));
}

// The exact repeat is dropped, but the lower-case spelling is kept as a separate id. The
// identifier "15900002" becomes vendor 1590, device 0002.
TEST_F(PnPDriver, HardwareIdsKeepTheirFirstSpellingOnce)
{
    TestPnPDriver driver(u"x.inf", 0);
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");
    driver.AddHardwareId(u"pci\\ven_1590&dev_0001");
    driver.AddHardwareIdFromIdentifier(u"15900002");
    EXPECT_EQ(texts(driver.hardwareIds_), (std::vector<std::string>{"PCI\\VEN_1590&DEV_0001", "pci\\ven_1590&dev_0001",
                                                                     "PCI\\VEN_1590&DEV_0002"}));
}

// With no hardware ids, Install returns 1 for every pairing of the two arguments except when both
// are nonzero, which returns 0. No update is requested and the staging directory is never created.
TEST_F(PnPDriver, NoHardwareIdsLoadsNothing)
{
    const struct {
        int compared;
        int skipped;
        int result;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (const auto& c : cases) {
        TestPnPDriver driver(u"kdrv.inf", 0);
        EXPECT_EQ(driver.Install(c.compared, c.skipped), c.result) << c.compared << c.skipped;
    }
    EXPECT_TRUE(plat::test::driverUpdates().empty());
    EXPECT_EQ(GetFileAttributesW(u"C:\\RIDURERAD"), INVALID_FILE_ATTRIBUTES);
}

// The parent C:\RIDURERAD must exist for staging to succeed (see the next test). One failed
// update, for the absent DEV_0009, makes the whole result kUpdateFailed, even though the first
// update succeeded.
TEST_F(PnPDriver, StagesThePackageAndUpdatesEachHardwareId)
{
    ASSERT_TRUE(CreateDirectoryW(u"C:\\RIDURERAD", nullptr));
    TestPnPDriver driver(u"kdrv.inf", 5);
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0009");
    // Files are staged in C:\RIDURERAD\pnpdrvs, and their list is in INF order, each name followed
    // by its compressed variant.
    EXPECT_EQ(driver.Install(0, 0), CWin2000PnPDriver::kUpdateFailed);
    EXPECT_EQ(driver.RebootNeeded(), 0);
    EXPECT_EQ(texts(driver.stagedFiles_),
              (std::vector<std::string>{"kdrv.inf", "kdrv.in_", "kdrv.cat", "kdrv.ca_", "kdrv.dll", "kdrv.dl_",
                                        "kdrv.sys", "kdrv.sy_", "source.sys", "source.sy_"}));
    for (const char16_t* name : {u"kdrv.inf", u"kdrv.cat", u"kdrv.dll", u"kdrv.sys", u"source.sys"}) {
        const std::u16string staged = std::u16string(u"C:\\RIDURERAD\\pnpdrvs\\") + name;
        EXPECT_EQ(readFile(staged), readFile(std::u16string(u"C:\\") + name)) << narrow(name);
    }
    const auto updates = plat::test::driverUpdates();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(narrow(updates[0].hardwareId), "PCI\\VEN_1590&DEV_0001");
    EXPECT_EQ(narrow(updates[0].infPath), "C:\\RIDURERAD\\pnpdrvs\\kdrv.inf");
    // A nonzero second constructor argument (5 here) yields INSTALLFLAG_FORCE. The driver built
    // with 0 below passes no flags.
    EXPECT_EQ(updates[0].installFlags, INSTALLFLAG_FORCE);
    EXPECT_TRUE(updates[0].succeeded);
    EXPECT_FALSE(updates[1].succeeded);

    // Reuses the staging directory and copies left by the first driver. With only the present
    // device listed, the result is kInstalled.
    TestPnPDriver present(u"kdrv.inf", 0);
    present.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");
    EXPECT_EQ(present.Install(0, 0), CWin2000PnPDriver::kInstalled);
    EXPECT_EQ(plat::test::driverUpdates().back().installFlags, 0u);
}

TEST_F(PnPDriver, MissingStagingParentFailsEveryCopyAndTheUpdates)
{
    TestPnPDriver driver(u"kdrv.inf", 0);
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");
    // StageFiles does not create the missing parent, so every copy fails and it returns 0.
    EXPECT_EQ(driver.StageFiles(u"C:\\RIDURERAD\\pnpdrvs"), 0);
    EXPECT_EQ(GetFileAttributesW(u"C:\\RIDURERAD"), INVALID_FILE_ATTRIBUTES);
    // Install still asks for the update, using the staged INF path, even though nothing was staged
    // there. The update then fails.
    EXPECT_EQ(driver.Install(0, 0), CWin2000PnPDriver::kUpdateFailed);
    const auto updates = plat::test::driverUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(narrow(updates[0].infPath), "C:\\RIDURERAD\\pnpdrvs\\kdrv.inf");
    EXPECT_FALSE(updates[0].succeeded);
}

TEST_F(PnPDriver, LibraryOrUpdateFunctionMissing)
{
    // Loading the library once makes sure its procedure table is registered, so it can be saved
    // before the module is swapped out.
    HMODULE loaded = LoadLibraryW(u"newdev.dll");
    ASSERT_NE(loaded, nullptr);
    const sim::ProcTable saved = *sim::findModule("newdev.dll");
    FreeLibrary(loaded);
    TestPnPDriver driver(u"kdrv.inf", 0);
    driver.AddHardwareId(u"PCI\\VEN_1590&DEV_0001");

    // The table now exports a real function under another name, so the library loads but the
    // update function cannot be found.
    sim::registerModule("newdev.dll", {{"SomethingElse", saved.begin()->second}});
    EXPECT_EQ(driver.Install(0, 0), CWin2000PnPDriver::kUpdateFunctionMissing);
    sim::unregisterModule("newdev.dll");
    // With the module unregistered, loading the library itself fails.
    EXPECT_EQ(driver.Install(0, 0), CWin2000PnPDriver::kLibraryNotLoaded);
    // Restores the saved table for the tests that follow. Neither failure recorded any update.
    sim::registerModule("newdev.dll", saved);
    EXPECT_TRUE(plat::test::driverUpdates().empty());
}

} // namespace
