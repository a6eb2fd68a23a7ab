/*
 * Checks how firmware image files are named, parsed and chosen for a device. parseFirmwareFileName
 * reads a file's base name as hexadecimal byte pairs that form letter-and-value fields separated
 * by 0 bytes, and firmwareFileVersion reads its v field. findFirmwareFile scans one directory for
 * .fw files and picks one for the device by its kind and product id. ComponentXmlHandler reports
 * that file's version and falls back to the package's version when no file is chosen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/storage_api_double.h"
#include "os_common/file/Directory.h"
#include "os_common/flash/FirmwareFileLookup.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "startup_fixture.h"

namespace {

// Hexadecimal file names: kind, product id, version fields.
const std::string kDiskV1 = "746469736B0076312E30.fw";                      // t=disk v=1.0
const std::string kDiskModel1V2 = "746469736B00694D4F44454C310076322E30.fw";  // t=disk i=MODEL1 v=2.0
const std::string kDiskOtherV3 = "746469736B00694F544845520076332E30.fw";     // t=disk i=OTHER v=3.0
const std::string kCtrlV5 = "746374726C0076352E30.fw";                      // t=ctrl v=5.0
const std::string kSepSep1 = "747365700069534550310076302E39.fw";           // t=sep i=SEP1 v=0.9

TEST(FirmwareFileName, Fields)
{
    using Fields = Ostrel::FirmwareFileFields;
    struct Case {
        std::string name;
        Fields fields;
    };
    // The directory prefix and the extension, in either letter case, are dropped before parsing,
    // as the second and fourth cases show.
    const Case cases[] = {
        {kDiskV1, {{'t', "disk"}, {'v', "1.0"}}},
        {"C:\\images\\" + kDiskModel1V2, {{'t', "disk"}, {'i', "MODEL1"}, {'v', "2.0"}}},
        // Odd length: the last character is ignored.
        {"746469736B0076312E30F.fw", {{'t', "disk"}, {'v', "1.0"}}},
        // A later field replaces an earlier one; an unterminated last value counts.
        {"76312E300076312E31.FW", {{'v', "1.1"}}},
        // A pending letter at the end stores an empty value; 0 bytes between fields are skipped.
        {"0074", {{'t', ""}}},
        // Text that does not parse reads as 0 and ends the value.
        {"7631ZZ7432.fw", {{'v', "1"}, {'t', "2"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Fields compare as whole maps, so a missing or an extra letter fails the case just as a
        // wrong value does.
        EXPECT_EQ(Ostrel::parseFirmwareFileName(c.name), c.fields) << c.name;
    }
    // A v field is found even when an i field precedes it.
    EXPECT_EQ(Ostrel::firmwareFileVersion(kSepSep1), "0.9");
    // A name cut short before any version field yields an empty version, not an exception.
    EXPECT_EQ(Ostrel::firmwareFileVersion(kCtrlV5.substr(0, 10)), "");
}

class FirmwareLookup : public testing::Test {
protected:
    // The disk's model carries MODEL1 and the enclosure processor's product is SEP1, the product
    // ids named in the comments on the file constants. The controller gets no product id.
    void SetUp() override
    {
        plat::test::resetMachine();
        _wmkdir(u"C:\\fw");
        api.add("D1", "", api.PhysicalDriveAttrNameType);
        api.set("D1", api.PhysicalDriveAttrModel, "XQ MODEL1");
        api.add("C1", "", api.CtrlAttrNameType);
        api.add("S1", "", api.SEPAttrNameType);
        api.set("S1", api.SEPAttrProduct, "SEP1");
    }

    // The chosen file's name for the device, with the given files present.
    std::string choose(const std::vector<std::string>& files, const hal::DeviceBase& device)
    {
        // Each call resets the machine and recreates the empty directory, so files written for an
        // earlier case do not remain. The "empty directory" case depends on this.
        SetUp();
        for (const std::string& file : files) {
            // Names are widened character by character, which is correct only because the names
            // are ASCII.
            installertest::writeFile(u"C:\\fw\\" + std::u16string(file.begin(), file.end()), "image");
        }
        FileManager::Directory directory("C:\\fw");
        const std::string path = Ostrel::findFirmwareFile(directory, device);
        if (path.empty()) {
            return path;
        }
        // The result is a full path inside the scanned directory. substr(6) strips the six
        // characters of "C:\fw\" to leave the file name.
        EXPECT_EQ(path.rfind("C:\\fw\\", 0), 0u) << path;
        return path.substr(6);
    }

    haltest::StorageApiDouble api;
    hal::FlashDevice::Disk disk{"D1", &api};
    hal::FlashDevice::Ctrl controller{"C1", &api};
    hal::FlashDevice::SEP sep{"S1", &api};
    // A plain FlashDeviceBase has no disk, controller or enclosure kind, so no kind-specific file
    // matches it.
    hal::FlashDeviceBase plain{"P1", &api};
};

TEST_F(FirmwareLookup, Choice)
{
    struct Case {
        const char* label;
        std::vector<std::string> files;
        const hal::DeviceBase* device;
        std::string chosen;
    };
    // The cases show the order of preference: a file matching the product id beats a file with
    // only the kind, and a file naming another product is skipped. A directory holding a single
    // .fw file yields that file whatever its fields say. Only the .fw extension counts, in either
    // letter case.
    const Case cases[] = {
        {"product match wins although it sorts after", {kDiskV1, kDiskModel1V2}, &disk, kDiskModel1V2},
        {"kind without product id", {kDiskOtherV3, kDiskV1, kCtrlV5}, &disk, kDiskV1},
        {"other product skipped", {kDiskOtherV3, kCtrlV5}, &disk, ""},
        {"single file whatever its fields", {kDiskOtherV3}, &disk, kDiskOtherV3},
        {"single file for another kind", {kSepSep1}, &controller, kSepSep1},
        {"controller", {kDiskV1, kCtrlV5, kSepSep1}, &controller, kCtrlV5},
        {"enclosure processor by product", {kDiskV1, kCtrlV5, kSepSep1}, &sep, kSepSep1},
        {"plain device matches no kind", {kDiskV1, kCtrlV5}, &plain, ""},
        {"upper-case extension counts", {"746469736B0076312E30.FW", kCtrlV5}, &disk, "746469736B0076312E30.FW"},
        {"other extensions ignored", {"746469736B0076312E30.bin", kCtrlV5}, &disk, kCtrlV5},
        {"empty directory", {}, &disk, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose(c.files, *c.device), c.chosen) << c.label;
    }
}

TEST_F(FirmwareLookup, ImageVersionFallsBackToTheComponentVersion)
{
    Ostrel::ComponentXmlHandler component;
    // The package XML sets the component version 1.00, which is the fallback for every lookup
    // below.
    component.parse(installertest::componentXml());
    // An empty directory list or a missing directory gives the package version.
    EXPECT_EQ(component.findImageVersion(disk, {}), "1.00");
    EXPECT_EQ(component.getImageVersion(disk, "C:\\nowhere"), "1.00");

    installertest::writeFile(u"C:\\fw\\746469736B00694D4F44454C310076322E30.fw", "image");
    // With a kind-only file beside the product-matching one, the disk still takes the product
    // match and its version 2.0.
    installertest::writeFile(u"C:\\fw\\746469736B00.fw", "image");
    EXPECT_EQ(component.getImageVersion(disk, "C:\\fw"), "2.0");
    // No file here is for a controller, so the controller gets the package version.
    EXPECT_EQ(component.getImageVersion(controller, "C:\\fw"), "1.00");
    // The result comes from the first directory alone. A match in a later directory is not used
    // when the first directory holds none.
    EXPECT_EQ(component.findImageVersion(disk, {"C:\\nowhere", "C:\\fw"}), "1.00");
    EXPECT_EQ(component.findImageVersion(disk, {"C:\\fw", "C:\\nowhere"}), "2.0");
}

} // namespace
