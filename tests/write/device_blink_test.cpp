// The identification blink of ctrl0's drives through its maintenance record,
// and the LED information read back from it: the control word and blink
// bits the blink leaves for each kind of request, the record of a controller
// beyond 128 drives, records whose per-drive array lies outside them, a
// failed read of the record, and where the blink is offered.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/FilterReturn.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadDeviceLEDInfo.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/write/WriteDeviceBlink.h"
#include "velk/schema/OperationArguments.h"

namespace {

using namespace flashtest;

// Command texts as they appear in Sent(). Count() compares each sent text to one of these exactly,
// so they must match the simulator's spelling character for character.
constexpr const char* kSenseMaintenance = "BMIC READ 0x17";
constexpr const char* kSetMaintenance = "BMIC WRITE 0x16";
// Sentinel for Step::target and Target(). It is negative so it cannot collide with a drive's
// device number, which the tests use from 0 upward.
constexpr int kController = -1;

using Keys = std::vector<std::pair<std::string, std::string>>;

// Builds the text form of the concatenate flag that WriteDeviceBlink reads from its arguments.
// Cases pass Concatenate(true) or Concatenate(false) rather than a literal.
std::string Concatenate(bool value)
{
    return Operations::FlagValue(ATTR_NAME_CONCATENATE, value);
}

// One WriteDeviceBlink visit. Its arguments are added to the operation before it visits the device
// named by target.
struct Step {
    int target;  // a drive's device number, or kController
    Arguments arguments;
};

class DeviceBlink : public raidtest::RaidMachine {
protected:
    // The ASSERT_TRUE returns only from this helper, not from the calling test. A missing
    // controller shows up as a fatal failure here, but the caller keeps running.
    void LoadDisks(const std::vector<unsigned>& numbers, const Keys& keys = {})
    {
        std::vector<std::string> disks;
        for (unsigned number : numbers) disks.push_back(raidtest::Disk(number));
        Load(disks, {}, keys);
        ASSERT_TRUE(Controller());
    }

    // Looks up a physical drive by comparing its device number attribute, as text, with
    // std::to_string(target). When no drive matches, the test fails without stopping and the
    // controller is returned, so the caller still gets a device to visit.
    DevicePtr Target(int target)
    {
        if (target == kController) return Controller();
        for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            if (drive->GetAttributeText(ATTR_NAME_DEVICE_NUMBER) == std::to_string(target)) return drive;
        }
        ADD_FAILURE() << "no drive " << target;
        return Controller();
    }

    // Arguments are added before visit(). The result is whatever the operation returns for that
    // device; its status attribute is what the tests check.
    Core::OperationReturn Blink(const Step& step)
    {
        Operations::WriteDeviceBlink operation;
        AddArguments(operation, step.arguments);
        return operation.visit(*Target(step.target));
    }

    // "status requested elapsed count numbers", "-" for an absent attribute.
    std::string LedInfo()
    {
        // The LED information is always read from the controller, whichever device was blinked. It
        // therefore shows the combined state left by every earlier blink since the last Load.
        Operations::ReadDeviceLEDInfo operation;
        const Core::OperationReturn result = operation.visit(*Controller());
        std::string line = result.GetAttributeText(ATTR_NAME_STATUS);
        for (const char* name : {ATTR_NAME_IDENTIFY_ORIGINAL_DURATION, ATTR_NAME_IDENTIFY_ELAPSED_DURATION,
                                 ATTR_NAME_NUM_DEVICES_IDENTIFYING, ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS}) {
            line += " " + (result.HasAttribute(name) ? result.GetAttributeText(name) : std::string("-"));
        }
        return line;
    }

    // Counts how many entries of the request log equal `command`. Tests clear the log first, so
    // the count covers only the steps under test.
    static size_t Count(const char* command)
    {
        size_t count = 0;
        for (const std::string& sent : Sent()) count += sent == command ? 1 : 0;
        return count;
    }
};

// A maintenance record (512 bytes, as hexadecimal text) of a controller of
// up to 128 drives that asks for no blink yet counts 300 elapsed, with drive
// 3's LED on.
std::string RecordWithoutBlinkAsked()
{
    // 1024 hexadecimal digits encode 512 zero bytes. Hex index 2n addresses byte n.
    std::string hex(1024, '0');
    // Hex index 8 is byte 4. "2C01" stores 0x2C, 0x01, which read little-endian is 0x012C = 300.
    hex.replace(8, 4, "2C01");       // bytes 4-5 of the elapsed word
    // 2 * (8 + 3) = 22 is byte 11. Byte 11 is the entry for drive 3 in a per-drive array that
    // starts at byte 8.
    hex.replace(2 * (8 + 3), 2, "01");  // the byte of drive 3
    return hex;
}

struct BlinkCase {
    const char* name;
    std::vector<unsigned> disks;
    Keys keys;
    std::vector<Step> steps;
    const char* lastStatus;
    size_t sets;          // SET MAINTENANCE commands the steps sent
    const char* ledInfo;  // read back afterwards
};

TEST_F(DeviceBlink, TheRecordHoldsTheRequestedBlink)
{
    // Raises the controller past 128 drives, which moves the per-drive array out of bytes 8 onward
    // (see the next test).
    const Keys wide = {{"maxPhysicalDrives", "200"}};
    // In these cases the expected control word is the interval × 10 + 1. No interval gives 1, "30"
    // gives 301, and "  +7ab" is read as 7 and gives 71. Concatenating with interval 0 removes the
    // drive but leaves the earlier word 101 in place.
    const std::vector<BlinkCase> cases = {
        {"no LED on", {3, 5}, {}, {}, ATTR_VALUE_STATUS_SUCCESS, 0, "ATTR_VALUE_STATUS_SUCCESS 0 - 0 -"},
        {"no arguments: the controller's drives, control word 1", {3, 5}, {}, {{kController, {}}},
         ATTR_VALUE_STATUS_SUCCESS, 1, "ATTR_VALUE_STATUS_SUCCESS 1 0 2 3,5"},
        {"interval 30", {3, 5}, {}, {{3, {{ATTR_NAME_BLINK_INTERVAL, "30"}}}}, ATTR_VALUE_STATUS_SUCCESS, 1,
         "ATTR_VALUE_STATUS_SUCCESS 301 0 1 3"},
        {"an interval of blanks, a sign, 7 and letters", {3}, {}, {{3, {{ATTR_NAME_BLINK_INTERVAL, "  +7ab"}}}},
         ATTR_VALUE_STATUS_SUCCESS, 1, "ATTR_VALUE_STATUS_SUCCESS 71 0 1 3"},
        {"without concatenating a drive replaces the drives blinking", {3, 5, 7},
         {}, {{kController, {{ATTR_NAME_BLINK_INTERVAL, "10"}}}, {7, {}}}, ATTR_VALUE_STATUS_SUCCESS, 2,
         "ATTR_VALUE_STATUS_SUCCESS 1 0 1 7"},
        {"concatenating with interval 0 takes a drive out and keeps the control word", {3, 5},
         {}, {{kController, {{ATTR_NAME_BLINK_INTERVAL, "10"}}},
              {3, {{ATTR_NAME_BLINK_INTERVAL, "0"}, {ATTR_NAME_CONCATENATE, Concatenate(true)}}}},
         ATTR_VALUE_STATUS_SUCCESS, 2, "ATTR_VALUE_STATUS_SUCCESS 101 0 1 5"},
        {"concatenating with an interval adds a drive", {3, 5},
         {}, {{5, {{ATTR_NAME_BLINK_INTERVAL, "10"}}},
              {3, {{ATTR_NAME_BLINK_INTERVAL, "10"}, {ATTR_NAME_CONCATENATE, Concatenate(true)}}}},
         ATTR_VALUE_STATUS_SUCCESS, 2, "ATTR_VALUE_STATUS_SUCCESS 101 0 2 3,5"},
        {"concatenate false replaces", {3, 5},
         {}, {{5, {}}, {3, {{ATTR_NAME_CONCATENATE, Concatenate(false)}}}}, ATTR_VALUE_STATUS_SUCCESS, 2,
         "ATTR_VALUE_STATUS_SUCCESS 1 0 1 3"},
        {"200 drives: the array where 264 points", {3, 150}, wide, {{kController, {}}}, ATTR_VALUE_STATUS_SUCCESS,
         1, "ATTR_VALUE_STATUS_SUCCESS 1 0 2 3,150"},
        {"100 drives: the array at 8", {3, 99}, {{"maxPhysicalDrives", "100"}}, {{kController, {}}},
         ATTR_VALUE_STATUS_SUCCESS, 1, "ATTR_VALUE_STATUS_SUCCESS 1 0 2 3,99"},
        {"200 drives and no offset at 264", {3}, {{"maxPhysicalDrives", "200"}, {"mapOffset", "0"}},
         {{3, {}}}, ATTR_VALUE_STATUS_FAILURE, 0, "ATTR_VALUE_STATUS_FAILURE - - - -"},
        {"an array past the end of the record", {3}, {{"maxPhysicalDrives", "200"}, {"mapOffset", "60000"}},
         {{3, {}}}, ATTR_VALUE_STATUS_FAILURE, 0, "ATTR_VALUE_STATUS_FAILURE - - - -"},
        {"an elapsed time without a blink asked is not reported", {3},
         {{"maxPhysicalDrives", "100"},
          {"rawReplies", R"({"managementReads":{"17":")" + RecordWithoutBlinkAsked() + R"("}})"}},
         {},
         ATTR_VALUE_STATUS_SUCCESS, 0, "ATTR_VALUE_STATUS_SUCCESS 0 - 1 3"},
    };
    // Each case starts from a fresh Load and ends with TearDown(), so no record state leaks from
    // one case into the next.
    for (const BlinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadDisks(c.disks, c.keys);
        // The log is cleared after loading, so commands sent by Load itself are not counted in
        // `sets`.
        plat::test::requestLog().clear();
        // Starts as success so that a case with no steps expects the success status.
        std::string status = ATTR_VALUE_STATUS_SUCCESS;
        // Only the status of the last step is kept. Earlier steps are checked only through the SET
        // count and the LED info they leave behind.
        for (const Step& step : c.steps) status = Blink(step).GetAttributeText(ATTR_NAME_STATUS);
        EXPECT_EQ(status, c.lastStatus);
        EXPECT_EQ(Count(kSetMaintenance), c.sets);
        EXPECT_EQ(LedInfo(), c.ledInfo);
        TearDown();
    }
}

TEST_F(DeviceBlink, BeyondOneHundredTwentyEightDrivesTheDirectBytesAreZeroed)
{
    LoadDisks({3, 150}, {{"maxPhysicalDrives", "200"}});
    ASSERT_EQ(Blink({kController, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    // Reads the record as the simulated ctrl0 last stored it. This test inspects raw bytes instead
    // of going through ReadDeviceLEDInfo.
    const std::vector<uint8_t> record = SimulatedCtrl0()->maintenanceRecord();
    ASSERT_GE(record.size(), 512u);
    // The array's offset is a little-endian 16-bit value in bytes 264-265. For example, bytes
    // 0x10, 0x01 give 0x0110 = 272.
    const size_t at = record[264] | record[265] << 8;
    // The offset must lie past byte 268, and the 200 entries must fit inside the record. Otherwise
    // the slice taken below would read out of range.
    ASSERT_GT(at, 268u);
    ASSERT_LE(at + 200, record.size());
    // The 256 bytes from 8 to 263 are the direct per-drive bytes. Beyond 128 drives they must all
    // be zero.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 8, record.begin() + 264), std::vector<uint8_t>(256, 0));
    std::vector<uint8_t> expected(200, 0);
    // Only drives 3 and 150 are present, so only their entries are 1. Entry n is drive n.
    expected[3] = expected[150] = 1;
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + at, record.begin() + at + 200), expected);
}

TEST_F(DeviceBlink, AFailedReadOfTheRecordWritesNothing)
{
    // This loads a single drive with the default drive count, so the record uses its direct array.
    LoadDisks({3});
    plat::test::requestLog().clear();
    // From here on the controller's read of the maintenance record fails. The blink must stop
    // before sending any write.
    raidtest::FailCtrl0Command(kSenseMaintenance);
    EXPECT_NE(Blink({3, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Count(kSetMaintenance), 0u);
    // rfind(x, 0) looks for x only at position 0. It is npos exactly when the LED line does not
    // begin with the success status.
    EXPECT_EQ(LedInfo().rfind(ATTR_VALUE_STATUS_SUCCESS, 0), std::string::npos);
}

// Ports on connections 1 and 2: RAID, HBA; bit 12 of the identify word at
// 286 makes the controller mix port modes.
const std::string kPorts = R"({"internalPorts":[{"mode":0,"connection":1},{"mode":1,"connection":2}]})";
// 4096 is 1 << 12, the bit named in the comment above.
const std::pair<std::string, std::string> kMixedMode = {"flags", R"({"extendedWord286":4096})"};

// A disk of ctrl0 whose ports are in `mode`, its connectors on `connection`.
std::string PlacedDisk(unsigned number, unsigned mode, unsigned connection)
{
    // Drops the last character of the disk text, which must be its closing brace. The appended
    // text ends with "}}", closing both the placement object and the disk.
    const std::string disk = raidtest::Disk(number);
    return disk.substr(0, disk.size() - 1) + R"(,"placement":{"portMode":)" + std::to_string(mode) +
           R"(,"connections":[)" + std::to_string(connection) + "]}}";
}

struct FilterCase {
    const char* name;
    bool mixed;                // ctrl0 with the two ports above and drive 0 on RAID, drive 1 on HBA
    Keys controllerAttributes;  // published on ctrl0 after the re-enumeration
    int target;
    const char* reason;  // "" when available
    const char* comment;
};

TEST_F(DeviceBlink, TheFilterRefusesWhereTheControllerCannotLightTheDrive)
{
    // A case is available exactly when `reason` is empty. The comment text is then expected to be
    // empty as well.
    const std::vector<FilterCase> cases = {
        {"a RAID controller in RAID mode", false, {}, kController, "", ""},
        {"its drive", false, {}, 0, "", ""},
        {"another product line", false, {{ATTR_NAME_ADAPTER_TYPE, "OTHER"}}, 0,
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
         "Top level device must be a Veldraid/HBA controller or support HBA mode blinking."},
        {"HBA mode", false, {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}}, 0,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE, "Cannot blink LEDs in HBA mode"},
        {"HBA mode after the next reboot", false,
         {{ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA}}, kController,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_PENDING_HBA_MODE,
         "Cannot blink LEDs if the controller is scheduled to be in HBA mode after the next reboot"},
        {"HBA-mode LED support skips every other check", false,
         {{ATTR_NAME_HBA_MODE_LED_SUPPORT, ATTR_VALUE_HBA_MODE_LED_SUPPORT_TRUE},
          {ATTR_NAME_ADAPTER_TYPE, "OTHER"},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}},
         0, "", ""},
        {"mixed mode without ports", false,
         {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE}}, kController,
         ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_IN_HBA_MODE, "Cannot blink LEDs if all ports are in HBA mode"},
        {"mixed mode: a drive on the RAID-mode port", true, {}, 0, "", ""},
        {"mixed mode: a drive on the HBA-mode port", true, {}, 1, ATTR_VALUE_UNAVAILABLE_REASON_PORT_IN_HBA_MODE,
         "Device is connected to HBA mode port"},
        {"mixed mode: the controller itself", true, {}, kController, "", ""},
    };
    // Mixed cases load two placed drives: drive 0 on connection 1 (mode 0) and drive 1 on
    // connection 2 (mode 1), together with the mixed-mode flag and the port list.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mixed) {
            Load({PlacedDisk(0, 0, 1), PlacedDisk(1, 1, 2)}, {}, {kMixedMode, {"settings", kPorts}});
        } else {
            LoadDisks({0});
        }
        // Publishing happens after Load, so these values replace whatever the load set on ctrl0
        // before the filter is evaluated.
        for (const auto& [name, value] : c.controllerAttributes) {
            Operations::PublishValue(*Controller(), name, value);
        }
        Operations::WriteDeviceBlink operation;
        // Only the filter is evaluated here. Nothing is written to the record.
        const Core::FilterReturn result = Core::ApplyFilter(operation.GetFilter(), Target(c.target));
        EXPECT_EQ(result.available, std::string(c.reason).empty());
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT), c.comment);
        TearDown();
    }
}

struct VolumeCase {
    const char* name;
    const char* configuration;
    bool array;  // blink the array, else its logical drive
    const char* ledInfo;
};

TEST_F(DeviceBlink, AnArrayBlinksItsSparesAndALogicalDriveOnlyWithRedundancy)
{
    // Drives 0 and 1 hold data and drive 3 is a spare, while drive 2 is outside the array. The
    // array blinks 0, 1 and 3. The logical drive adds the spare only when faultTolerance is
    // non-zero.
    const std::vector<VolumeCase> cases = {
        {"the array", R"({"faultTolerance":0})", true, "ATTR_VALUE_STATUS_SUCCESS 1 0 3 0,1,3"},
        {"a RAID 0 logical drive", R"({"faultTolerance":0})", false, "ATTR_VALUE_STATUS_SUCCESS 1 0 2 0,1"},
        {"a RAID 5 logical drive", R"({"faultTolerance":3})", false, "ATTR_VALUE_STATUS_SUCCESS 1 0 3 0,1,3"},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load({raidtest::Disk(0), raidtest::Disk(1), raidtest::Disk(2), raidtest::Disk(3)},
             {raidtest::LogicalDrive(0, R"({"data":[0,1],"spares":[3]})", c.configuration)});
        // The target is found by type below the controller, not by device number.
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_TYPE, c.array ? ATTR_VALUE_TYPE_ARRAY : ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        const DevicePtr target = finder.Find(2);
        ASSERT_TRUE(target);
        Operations::WriteDeviceBlink operation;
        EXPECT_EQ(operation.visit(*target).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(LedInfo(), c.ledInfo);
        TearDown();
    }
}

TEST_F(DeviceBlink, AMixedModeControllerBlinksOnlyTheDrivesOffItsHbaModePorts)
{
    // Connection 1 is in RAID mode and connection 2 in HBA mode. Drive 0 sits on the first and
    // drive 1 on the second.
    Load({PlacedDisk(0, 0, 1), PlacedDisk(1, 1, 2)}, {}, {kMixedMode, {"settings", kPorts}});
    // The three blinks share one Load, so each LED read reflects the record left by the blink just
    // before it.
    ASSERT_EQ(Blink({kController, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(LedInfo(), "ATTR_VALUE_STATUS_SUCCESS 1 0 1 0");
    // The drive on the HBA-mode port sends an empty map: nothing blinks.
    ASSERT_EQ(Blink({1, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(LedInfo(), "ATTR_VALUE_STATUS_SUCCESS 1 0 0 -");
    // With HBA-mode LED support both drives blink.
    Operations::PublishValue(*Controller(), ATTR_NAME_HBA_MODE_LED_SUPPORT, ATTR_VALUE_HBA_MODE_LED_SUPPORT_TRUE);
    ASSERT_EQ(Blink({kController, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(LedInfo(), "ATTR_VALUE_STATUS_SUCCESS 1 0 2 0,1");
}

TEST_F(DeviceBlink, ADeviceWithoutAnArrayControllerIsRefusedAndNotBlinked)
{
    LoadDisks({0});
    Operations::WriteDeviceBlink operation;
    // root_ has no array controller above it, so the filter refuses it.
    const Core::FilterReturn refused = Core::ApplyFilter(operation.GetFilter(), root_);
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT),
              "Parent controller not found - probably an HBA.");
    // A drive cut loose from its controller: the visit fails and sends nothing.
    const DevicePtr drive = Target(0);
    // The clone has no parent controller, so the visit cannot reach a controller to send to.
    const DevicePtr loose = drive->Clone();
    // Cleared just before the visit, so an empty Sent() shows the visit itself sent nothing.
    plat::test::requestLog().clear();
    EXPECT_EQ(operation.visit(*loose).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_TRUE(Sent().empty());
}

// A controller without drives blinks none, unless its firmware family always
// names device number 0 with its drives.
TEST_F(DeviceBlink, AControllerWithoutDrivesBlinksDriveZeroOnlyInThreeFamilies)
{
    struct Case {
        const char* family;
        const char* ledInfo;
    };
    const std::vector<Case> cases = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS, "ATTR_VALUE_STATUS_SUCCESS 1 0 1 0"},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_WEMBRIN, "ATTR_VALUE_STATUS_SUCCESS 1 0 1 0"},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, "ATTR_VALUE_STATUS_SUCCESS 1 0 1 0"},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "ATTR_VALUE_STATUS_SUCCESS 1 0 0 -"},
    };
    // One Load serves every family. Each blink names no drives to concatenate, so it replaces what
    // the previous case left.
    LoadDisks({});
    ASSERT_TRUE(Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // Only the firmware family attribute changes between cases. The outcome depends on it
        // alone.
        SetText(Controller(), ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        ASSERT_EQ(Blink({kController, {}}).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(LedInfo(), c.ledInfo);
    }
}

// In mixed mode a drive cage and its enclosure have no port of their own: the
// filter cannot tell their port's mode and refuses them.
TEST_F(DeviceBlink, InMixedModeACageAndItsEnclosureAreRefusedForWantOfAPort)
{
    // PlacedDisk's text ends in "}}".
    const std::string disk = PlacedDisk(0, 0, 1);
    // Removing the last two characters reopens the placement object, so "boxIndex":1 lands inside
    // it before both objects are closed again.
    Load({disk.substr(0, disk.size() - 2) + R"(,"boxIndex":1}})"}, {},
         {kMixedMode, {"settings", kPorts}, {"boxes", R"([{"index":1,"connector":"1I","bays":8}])"}});
    // Finds the first device of `type` below the controller, using the same lookup as the volume
    // test.
    const auto below = [this](const char* type) {
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, type));
        return finder.Find(2);
    };
    Operations::WriteDeviceBlink operation;
    const DevicePtr drive = below(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    ASSERT_TRUE(drive);
    // The drive itself has a placement on a RAID-mode connection and passes. Only the cage and the
    // enclosure lack one.
    EXPECT_TRUE(Core::ApplyFilter(operation.GetFilter(), drive).available);
    for (const char* type : {ATTR_VALUE_TYPE_DRIVE_CAGE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}) {
        SCOPED_TRACE(type);
        const DevicePtr device = below(type);
        ASSERT_TRUE(device);
        const Core::FilterReturn result = Core::ApplyFilter(operation.GetFilter(), device);
        EXPECT_FALSE(result.available);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN_PORT_MODE);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT),
                  "Cannot determine mode for associated port.");
    }
}

}  // namespace
