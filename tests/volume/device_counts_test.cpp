// The controller read's device counts on ctrl0 of the sample machine with
// its drives replaced: arrays, logical drives and physical drives by kind,
// counted over the tree a re-enumeration built, and the two warnings. The
// attributes other reads publish are set on the devices found, case by
// case, before the counts are taken again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "velk/operations/FindDevicesOfType.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReadArrayControllerInfo.h"
#include "velk/schema/ArrayController.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

// Adds the named attribute to the device with the text given. Flags therefore take their text from
// FlagValue, and kinds take theirs from the value constants, so each matches what the counts
// compare.
void Set(const DevicePtr& device, const std::string& name, const std::string& value)
{
    device->AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
}

// Stores the text FlagValue gives for this flag when it is set true. This is the form the counting
// step reads back as an enabled flag.
void SetFlag(const DevicePtr& device, const std::string& name)
{
    Set(device, name, Operations::FlagValue(name, true));
}

class DeviceCounts : public VolumeMachine {
protected:
    // Array 0 on drives 0 and 1 (logical drive 0), array 1 on drives 2 and 3
    // (logical drives 1 and 2) with spare 4; drive 5 unassigned.
    void SetUp() override
    {
        // The case loops below call SetUp again, so every case starts from this same tree. No
        // attribute set by an earlier case survives into the next one.
        Load(Disks(6), {LogicalDrive(0, DataDrives(0, 1)), LogicalDrive(1, R"({"data":[2,3],"spares":[4]})"),
                        LogicalDrive(2, R"({"data":[2,3],"spares":[4]})")});
    }

    // The array's index follows the order Children returns the controller's arrays in. at() throws
    // std::out_of_range when fewer than number + 1 arrays exist.
    DevicePtr Array(unsigned number) { return Children(Controller(), ATTR_VALUE_TYPE_ARRAY).at(number); }

    DevicePtr Drive(unsigned number)
    {
        // A physical drive's unique id is the controller's id followed by ",PD:" and the drive
        // number, for example ",PD:5" for drive 5.
        const std::string id = Controller()->GetUniqueId() + ",PD:" + std::to_string(number);
        const Core::DeviceFinder::DeviceList found =
            Operations::FindDevicesOfType(Controller(), ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        // When no drive has the id, the test records a non-fatal failure and returns an empty
        // DevicePtr instead of stopping.
        if (found.begin() == found.end()) {
            ADD_FAILURE() << "no drive " << number;
            return DevicePtr();
        }
        return *found.begin();
    }

    Attributes Counts()
    {
        // Runs only the publishing step of the controller read on the tree as it stands, without
        // re-enumerating, so attributes set by a case are counted as they are.
        Operations::ReadArrayControllerInfo operation;
        // The cast to a reference throws std::bad_cast if the controller device is not a
        // Schema::ArrayController.
        Operations::ReadArrayControllerInfo::PublishDeviceCounts(operation,
                                                                 dynamic_cast<Schema::ArrayController&>(*Controller()));
        Attributes counts;
        for (const char* name : kCounts) {
            // An attribute the step leaves unset reads as "-". This keeps "absent" distinct from
            // any published count when maps are compared.
            counts[name] = Controller()->HasAttribute(name) ? Controller()->GetAttributeText(name) : "-";
        }
        return counts;
    }

    // Eleven counts followed by the cache-array error and the no-battery warning. Both Counts and
    // the first test read exactly these thirteen names.
    static constexpr const char* kCounts[] = {
        ATTR_NAME_ARRAY_COUNT,
        ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT,
        ATTR_NAME_CACHE_ARRAY_COUNT,
        ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT,
        ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT,
        ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT,
        ATTR_NAME_CACHE_ARRAY_COUNT_ERROR,
        ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING,
    };
};

TEST_F(DeviceCounts, TheReenumeratedControllerCountsItsDevices)
{
    // From SetUp's layout: two arrays, three logical drives, data drives 0 to 3 (four), spare 4
    // (one) and unassigned drive 5 (one). Encryption is not enabled, so the encryption drive
    // count, the error and the warning stay unset.
    Attributes expected = {
        {ATTR_NAME_ARRAY_COUNT, "2"},
        {ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, "3"},
        {ATTR_NAME_CACHE_ARRAY_COUNT, "0"},
        {ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, "0"},
        {ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, "0"},
        {ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, "4"},
        {ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, "0"},
        {ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, "1"},
        {ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, "1"},
        {ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, "0"},
        {ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, "-"},
        {ATTR_NAME_CACHE_ARRAY_COUNT_ERROR, "-"},
        {ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING, "-"},
    };
    // Reads what the re-enumeration already published before Counts recomputes anything. The two
    // checks then show that both paths give the same values.
    Attributes published;
    for (const char* name : kCounts) {
        published[name] = Controller()->HasAttribute(name) ? Controller()->GetAttributeText(name) : "-";
    }
    EXPECT_EQ(published, expected) << "published by the re-enumeration's bottom-up pass";
    EXPECT_EQ(Counts(), expected);
}

TEST_F(DeviceCounts, CountsFollowTheSubtree)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        Attributes changed;
    };
    // Each case lists only the counts that move. For example, making array 0 a cache array moves
    // its drives 0 and 1 from the data count (4 to 2) into the cache count (0 to 2). The logical
    // drive counts stay unchanged.
    const Case cases[] = {
        {"a data drive of a cache array is a cache drive",
         [this] { Set(Array(0), ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE); },
         {{ATTR_NAME_CACHE_ARRAY_COUNT, "1"}, {ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, "2"},
          {ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, "2"}}},
        {"two cache arrays raise the error",
         [this] {
             Set(Array(0), ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
             Set(Array(1), ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
         },
         {{ATTR_NAME_CACHE_ARRAY_COUNT, "2"}, {ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, "4"},
          {ATTR_NAME_CACHE_ARRAY_COUNT_ERROR, "ATTR_VALUE_CACHE_ARRAY_COUNT_ERROR_TRUE"}}},
        {"cache logical drives",
         [this] { Set(Volume(2), ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE); },
         {{ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, "2"}, {ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, "1"}}},
        {"an array with two encrypted logical drives adds its data drives once",
         [this] {
             // Encryption is enabled on the controller first. Logical drives 1 and 2 share drives
             // 2 and 3, so the encryption drive count is 2, not 4.
             SetFlag(Controller(), ATTR_NAME_ENCRYPTION_ENABLED);
             Set(Volume(1), ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
             Set(Volume(2), ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
         },
         {{ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT, "2"}, {ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, "2"}}},
        {"an unassigned drive exposed to the operating system is an HBA-mode drive too",
         [this] { SetFlag(Drive(5), ATTR_NAME_DRIVE_EXPOSED_TO_OS); },
         {{ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, "1"}}},
        {"HBA-mode drives, a pending one only when exposed",
         [this] {
             // Drive 5 stops being unassigned (1 to 0). Drive 4, pending and not exposed, leaves
             // the spare count (1 to 0) without joining the HBA count. Drive 3, pending and
             // exposed, moves from data (4 to 3) into HBA, giving an HBA count of 2.
             Set(Drive(5), ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
             Set(Drive(4), ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING);
             Set(Drive(3), ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING);
             SetFlag(Drive(3), ATTR_NAME_DRIVE_EXPOSED_TO_OS);
         },
         {{ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, "3"}, {ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT, "0"}, {ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT, "2"}}},
    };
    // Taken once from the untouched tree. Each case's expected map starts from these values and
    // overrides only its changed entries.
    const Attributes base = Counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloads the machine so the previous case's attributes are gone before this case sets its
        // own.
        SetUp();
        c.set();
        Attributes expected = base;
        for (const auto& [name, value] : c.changed) {
            expected[name] = value;
        }
        EXPECT_EQ(Counts(), expected);
    }
}

// SSD caching with a write-back logical drive, while the write cache runs
// without a good battery, warns unless the caching is of version 1.
TEST_F(DeviceCounts, TheNoBatteryWarning)
{
    // A null version or battery leaves that attribute absent, because the loop removes both before
    // setting either.
    struct Case {
        const char* what;
        const char* version;
        const char* battery;
        bool writeBack;
        bool warned;
    };
    // Only "version 1", a good battery, or the lack of a write-back drive suppresses the warning.
    // A missing version or a failed battery still warns.
    const Case cases[] = {
        {"battery absent, version 2", "2", nullptr, true, true},
        {"battery failed, no version", nullptr, ATTR_VALUE_BATTERY_STATUS_FAILED, true, true},
        {"version 1", "1", nullptr, true, false},
        {"battery OK", "2", ATTR_VALUE_BATTERY_STATUS_OK, true, false},
        {"no write-back logical drive", "2", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const DevicePtr controller = Controller();
        // Every case enables the no-battery write cache and SSD caching. Only the version, the
        // battery status and the write policy vary between cases.
        Set(controller, ATTR_NAME_NO_BATTERY_WRITE_CACHE, ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED);
        SetFlag(controller, ATTR_NAME_SSD_CACHING_ENABLED);
        // Removes any version or battery status the load published. Without this, a null field
        // would keep the loaded value.
        controller->RemoveAttribute(ATTR_NAME_SSD_CACHING_VERSION);
        controller->RemoveAttribute(ATTR_NAME_BATTERY_STATUS);
        if (c.version != nullptr) {
            Set(controller, ATTR_NAME_SSD_CACHING_VERSION, c.version);
        }
        if (c.battery != nullptr) {
            Set(controller, ATTR_NAME_BATTERY_STATUS, c.battery);
        }
        // Only logical drive 2 becomes write-back, and only when writeBack is true; the others are
        // write-through. One write-back drive is therefore enough to warn.
        for (unsigned drive = 0; drive < 3; ++drive) {
            Set(Volume(drive), ATTR_NAME_CACHE_WRITE_POLICY,
                c.writeBack && drive == 2 ? ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK : ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH);
        }
        EXPECT_EQ(Counts()[ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING],
                  c.warned ? "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE" : "-");
    }
}

}  // namespace
