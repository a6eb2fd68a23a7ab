// The physical-drive read's location steps on drives of a simulated
// controller: the port text from the box's or the active path's long name or
// the 2-character connector, box and bay, and the drive's paths with their
// state behind a controller that keeps several paths.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drive_visit.h"
#include "schema/drive_machine.h"
#include "velk/core/Map.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace schematest;
using drivetest::BeginVisit;
using drivetest::DriveVisit;
using Operations::ReadPhysicalDriveInfo;
using Record = std::map<std::string, std::string>;

// Builds a simulated path from its 2-character connector, box number, long name and failed flag,
// so each test can state a path in one call; failed defaults to false, so only failing paths need
// to say so.
sim::CissPath Path(const std::string& connector, uint8_t box, const std::string& longName, bool failed = false)
{
    return sim::CissPath{connector, box, longName, failed};
}

class DriveLocation : public DriveMachine {
protected:
    // Adds a SAS drive with the given device number and placement to the simulated controller and
    // returns its schema object; the loops below give every call its own number.
    Schema::PhysicalDrive& Drive(uint16_t number, const sim::CissPlacement& placement)
    {
        sim::CissPhysicalOptions options;
        options.placement = placement;
        return addDrive(number, sim::CissDeviceType::SasDrive, std::make_shared<sim::ScsiDisk>("sas", disk()), options);
    }

    // Publishes all three controller flags on root_ on every call, so each case sets every switch
    // the location and path steps read and does not depend on an earlier case.
    void Switches(bool longNames, bool longBox, bool multiPath)
    {
        Operations::PublishFlag(*root_, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, longNames);
        Operations::PublishFlag(*root_, ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED, longBox);
        Operations::PublishFlag(*root_, ATTR_NAME_MULTI_PATH_SUPPORTED, multiPath);
    }

    // The drive's path records, each entry by name.
    static std::vector<Record> Records(const Schema::PhysicalDrive& drive)
    {
        // Each list element is a map from entry name to value; the entries are turned into text so
        // expected records can be written as plain string maps.
        std::vector<Record> records;
        for (const Core::AttributeValue& value : drive.GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToList()) {
            Record record;
            for (const auto& [name, entry] : value.GetValue<Common::map<std::string, Core::AttributeValue>>()) {
                record[name] = entry.ToString();
            }
            records.push_back(record);
        }
        return records;
    }

    // The drive's attributes among `names`, absent ones left out.
    static Record Attributes(const Schema::PhysicalDrive& drive, const std::vector<const char*>& names)
    {
        // Only attributes that exist go in, so an expected Record lists exactly the attributes
        // that must be present; an unexpected one appears as an extra key, not as an empty string.
        Record found;
        for (const char* name : names) {
            if (drive.HasAttribute(name)) {
                found[name] = drive.GetAttributeText(name);
            }
        }
        return found;
    }
};

// Covers path slots 0 to 3 only; a later test places paths at indexes 5 and 6 and expects no slot
// text for them.
const std::vector<const char*> kPathAttributes = {
    ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS, ATTR_NAME_MULTI_DOMAIN_PATH_0,
    ATTR_NAME_MULTI_DOMAIN_PATH_1,           ATTR_NAME_MULTI_DOMAIN_PATH_2,           ATTR_NAME_MULTI_DOMAIN_PATH_3,
    ATTR_NAME_MULTI_DOMAIN_STATUS,
};

TEST_F(DriveLocation, ThePortComesFromTheBoxNameTheActivePathsLongNameOrTheConnector)
{
    // Connector "2I" in box 3, bay 4; path 0 is named "Port 1A", path 1 has
    // a blank long name; the box is named "Box CN1".
    const auto placement = [](uint8_t active, const std::string& boxName, const std::string& connector = "2I") {
        // The drive sits in box 3, bay 4 behind connector "2I", while both paths are on "1I" in
        // box 1, so the port text shows which source was chosen.
        sim::CissPlacement p;
        p.connector = connector;
        p.box = 3;
        p.bay = 4;
        p.paths = {{0, Path("1I", 1, "Port 1A")}, {1, Path("1I", 1, "        ")}};
        p.activePath = active;
        p.longBoxConnector = boxName;
        return p;
    };
    // Each case sets the long-name and long-box switches and a placement, and gives the port text
    // expected from them.
    const struct {
        const char* what;
        bool longNames, longBox;
        sim::CissPlacement placement;
        const char* port;
    } cases[] = {
        {"no long names", false, false, placement(0, "Box CN1"), "2I"},
        {"the active path's long name", true, false, placement(0, "Box CN1"), "Port 1A"},
        {"the box's name first", true, true, placement(0, "Box CN1"), "Box CN1"},
        {"a box without a name: the connector, not the path's name", true, true, placement(0, ""), "2I"},
        {"an active path's blank long name", true, false, placement(1, "Box CN1"), "2I"},
        {"an active path above 7 names no long name", true, false, placement(9, "Box CN1"), "2I"},
        {"an unknown connector", false, false, placement(0, "", "??"), ATTR_VALUE_PORT_UNKNOWN},
        {"an unknown box name", true, true, placement(0, "??"), ATTR_VALUE_PORT_UNKNOWN},
    };
    // Incremented per case, so each case reads a drive of its own.
    uint16_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Multi-path stays off, so only the location step is exercised.
        Switches(c.longNames, c.longBox, false);
        DriveVisit visit = BeginVisit(Drive(number++, c.placement));
        // ASSERT stops the whole test if identification fails, since PublishLocation is only
        // meaningful on an identified visit.
        ASSERT_TRUE(visit.identified);
        ReadPhysicalDriveInfo::PublishLocation(visit);
        // With long names on, the box's name wins when the long-box switch is on; otherwise the
        // active path's long name is used, and a blank name, a missing box name or an active path
        // above 7 fall back to the connector.
        EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_PORT), c.port);
        // Box and bay come from the placement whichever source named the port, so every case
        // expects "3" and "4".
        EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_BOX), "3");
        EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_BAY), "4");
    }
}

TEST_F(DriveLocation, ABoxOrBayOf255IsUnknown)
{
    sim::CissPlacement placement;
    // 255 in either field is read as unknown; the other placement fields keep their defaults.
    placement.box = 255;
    placement.bay = 255;
    DriveVisit visit = BeginVisit(Drive(0, placement));
    ReadPhysicalDriveInfo::PublishLocation(visit);
    EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_BOX), ATTR_VALUE_BOX_UNKNOWN);
    EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_BAY), ATTR_VALUE_BAY_UNKNOWN);
}

TEST_F(DriveLocation, EachPathPresentOrFailedIsListedWithItsBoxStateAndWhetherItIsActive)
{
    // Paths 0 and 2, path 2 failed, in bay 5; path 0 active.
    sim::CissPlacement placement;
    // All paths share the drive's bay, so every record and path text carries bay 5 while the box
    // comes from each path.
    placement.bay = 5;
    // Indexes 0 and 2 leave slot 1 empty: the records list both paths in index order with no gap,
    // and slot text appears only for 0 and 2.
    placement.paths = {{0, Path("1I", 1, "Port 1A")}, {2, Path("2I", 2, "Port 2B", true)}};
    // The record's port follows the long-names switch, while the slot texts use the connector in
    // both passes.
    for (bool longNames : {false, true}) {
        SCOPED_TRACE(longNames ? "long names" : "short names");
        Switches(longNames, false, true);
        // Numbers 0 and 1 give each pass its own drive.
        DriveVisit visit = BeginVisit(Drive(longNames ? 1 : 0, placement));
        ReadPhysicalDriveInfo::PublishMultiDomainPaths(visit);
        // One failed path makes the drive's overall status PATH_FAILURE, while path 0's own record
        // still reads OK.
        ReadPhysicalDriveInfo::PublishMultiDomainStatus(visit);
        EXPECT_EQ(Records(visit.drive),
                  (std::vector<Record>{{{ATTR_NAME_PORT, longNames ? "Port 1A" : "1I"},
                                        {ATTR_NAME_BOX, "1"},
                                        {ATTR_NAME_BAY, "5"},
                                        {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK},
                                        {ATTR_NAME_IS_PATH_ACTIVE, ATTR_VALUE_IS_PATH_ACTIVE_TRUE}},
                                       {{ATTR_NAME_PORT, longNames ? "Port 2B" : "2I"},
                                        {ATTR_NAME_BOX, "2"},
                                        {ATTR_NAME_BAY, "5"},
                                        {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
                                        {ATTR_NAME_IS_PATH_ACTIVE, ATTR_VALUE_IS_PATH_ACTIVE_FALSE}}}));
        // The path texts always take the 2-character connector.
        EXPECT_EQ(Attributes(visit.drive, kPathAttributes),
                  (Record{{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "0"},
                          {ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS, "2"},
                          {ATTR_NAME_MULTI_DOMAIN_PATH_0, "1I:1:5"},
                          {ATTR_NAME_MULTI_DOMAIN_PATH_2, "2I:2:5"},
                          {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE}}));
    }
}

TEST_F(DriveLocation, PathsBeyondTheFourthAndAnActivePathAbove7)
{
    // Long names and multi-path on, long box name off.
    Switches(true, false, true);
    sim::CissPlacement placement;
    // The drive's own connector differs from every path's, so the port shows that the connector
    // was used.
    placement.connector = "3I";
    // Indexes 5 and 6 lie beyond the four slot attributes, and path 6 is failed with an empty long
    // name.
    placement.paths = {{1, Path("1I", 1, "Port 1A")}, {5, Path("2I", 2, "Port 2B")}, {6, Path("3I", 3, "", true)}};
    // An active path above 7 marks no record active and sends the port back to "3I" although long
    // names are on, yet ACTIVE_PATH still reads "9".
    placement.activePath = 9;
    DriveVisit visit = BeginVisit(Drive(0, placement));
    ReadPhysicalDriveInfo::PublishLocation(visit);
    ReadPhysicalDriveInfo::PublishMultiDomainPaths(visit);
    ReadPhysicalDriveInfo::PublishMultiDomainStatus(visit);
    EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_PORT), "3I");
    std::vector<std::string> ports;
    for (const Record& record : Records(visit.drive)) {
        EXPECT_EQ(record.at(ATTR_NAME_IS_PATH_ACTIVE), ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
        ports.push_back(record.at(ATTR_NAME_PORT));
    }
    // Path 6's record keeps its empty long name as "", unlike PublishLocation, which replaces a
    // blank active-path name with the connector.
    EXPECT_EQ(ports, (std::vector<std::string>{"Port 1A", "Port 2B", ""}));
    // Only slot 1 gets a text; the total counts all three paths, and the bay left at its default
    // shows as 0.
    EXPECT_EQ(Attributes(visit.drive, kPathAttributes),
              (Record{{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "9"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS, "3"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_1, "1I:1:0"},
                      {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE}}));
}

TEST_F(DriveLocation, APathOnlyInTheFailureMapIsListedAndCountedButGetsNoText)
{
    Switches(false, false, true);
    sim::CissPlacement placement;
    // A lost path is one that, per the test's name, appears only in the failure map.
    sim::CissPath lost = Path("2I", 2, "");
    lost.lost = true;
    placement.paths = {{0, Path("1I", 1, "")}, {1, lost}};
    DriveVisit visit = BeginVisit(Drive(0, placement));
    ReadPhysicalDriveInfo::PublishMultiDomainPaths(visit);
    ReadPhysicalDriveInfo::PublishMultiDomainStatus(visit);
    // ASSERT guards the index [1] read on the next line; Records rebuilds its list on each call.
    ASSERT_EQ(Records(visit.drive).size(), 2u);
    EXPECT_EQ(Records(visit.drive)[1].at(ATTR_NAME_MULTI_DOMAIN_STATUS), ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE);
    // The lost path is counted in the total and makes the status PATH_FAILURE, but slot 1 gets no
    // text.
    EXPECT_EQ(Attributes(visit.drive, kPathAttributes),
              (Record{{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "0"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS, "2"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_0, "1I:1:0"},
                      {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE}}));
}

TEST_F(DriveLocation, OnePathListsNothingAndAControllerWithoutMultiPathPublishesNoPaths)
{
    // The default placement holds a single path, index 0, on "1I" in box 1.
    sim::CissPlacement onePath;  // path 0, "1I" on box 1
    Switches(false, false, true);
    DriveVisit single = BeginVisit(Drive(0, onePath));
    ReadPhysicalDriveInfo::PublishMultiDomainPaths(single);
    ReadPhysicalDriveInfo::PublishMultiDomainStatus(single);
    // One path publishes no path list, but the active path, the total, slot 0 and an OK status
    // still appear.
    EXPECT_FALSE(single.drive.HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS)) << "a list of one reads empty";
    EXPECT_EQ(Attributes(single.drive, kPathAttributes),
              (Record{{ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, "0"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS, "1"},
                      {ATTR_NAME_MULTI_DOMAIN_PATH_0, "1I:1:0"},
                      {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK}}));

    sim::CissPlacement twoPaths;
    twoPaths.paths = {{0, Path("1I", 1, "")}, {1, Path("2I", 1, "", true)}};
    // With multi-path off, even two paths, one of them failed, publish no slot attributes and no
    // list.
    Switches(false, false, false);
    DriveVisit visit = BeginVisit(Drive(1, twoPaths));
    ReadPhysicalDriveInfo::PublishMultiDomainPaths(visit);
    EXPECT_EQ(Attributes(visit.drive, kPathAttributes), Record{});
    EXPECT_FALSE(visit.drive.HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS));

    sim::CissPlacement noPaths;
    // Multi-path is still off from the step above and the drive has no paths; the status step then
    // publishes no status.
    noPaths.paths.clear();
    DriveVisit none = BeginVisit(Drive(2, noPaths));
    ReadPhysicalDriveInfo::PublishMultiDomainStatus(none);
    EXPECT_FALSE(none.drive.HasAttribute(ATTR_NAME_MULTI_DOMAIN_STATUS));
}

}  // namespace
