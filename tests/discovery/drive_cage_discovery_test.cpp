// Drive cage discovery on an enclosure under ctrl0: one cage per bus
// position the controller answers, with its drives, identity texts and
// connector name, and the bus-parameters reply size the controller's first
// read learns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_machine.h"
#include "velk/operations/discover/DiscoverDriveCage.h"
#include "velk/schema/DriveCage.h"
#include "velk/system/BMICDevice.h"

namespace {

using namespace boxtest;

class DriveCageDiscovery : public BoxMachine {
protected:
    // Runs the discovery on the enclosure; it always succeeds.
    void Discover(Schema::StorageEnclosure& enclosure)
    {
        // The request log is cleared so SentRecords later sees only this discovery's commands.
        plat::test::requestLog().clear();
        Operations::DiscoverDriveCage discover;
        EXPECT_TRUE(discover.visit(enclosure).IsSuccess());
    }

    // Each cage under the enclosure as "unique id | drives | attributes".
    static std::vector<std::string> Cages(Schema::StorageEnclosure& enclosure)
    {
        std::vector<std::string> cages;
        for (const DevicePtr& device : Children(enclosure.GetSharedThis(), ATTR_VALUE_TYPE_DRIVE_CAGE)) {
            // A reference dynamic_cast throws bad_cast if a device filtered as a drive cage is not
            // a Schema::DriveCage.
            const auto& cage = dynamic_cast<const Schema::DriveCage&>(*device);
            cages.push_back(device->GetUniqueId() + " | " + Numbers(cage.GetPhysicalDriveMap()) + " | " +
                            Attributes(*device, {ATTR_NAME_PORT, ATTR_NAME_PRODUCT_ID, ATTR_NAME_VENDOR_ID,
                                                 ATTR_NAME_FIRMWARE_REVISION, ATTR_NAME_DRIVE_BAYS,
                                                 ATTR_NAME_STATUS}));
        }
        return cages;
    }

    // The id every cage's starts with.
    std::string CageId(const std::string& rest) { return Controller()->GetUniqueId() + ",DC:" + rest; }
};

// Box 1 carries every identity text, while box 2 carries only a connector and bays, so its
// product, vendor and firmware attributes are expected absent.
const std::vector<std::string> kTwoBoxes = {
    R"({"index":1,"vendor":"SIMVEND","product":"SIM CAGE 8","firmware":"0102","connector":"1I","bays":8})",
    R"({"index":2,"connector":"1I","bays":4})",
};

// Disks 0 and 1 are in box 1 and disk 2 is in box 2. Disk 3 names box 255, which matches no loaded
// box, so it is expected to stay directly on the controller.
const std::vector<std::string> kPlacedDisks = {
    Placed("scsiDisk", 0, R"({"boxIndex":1})"),
    Placed("scsiDisk", 1, R"({"boxIndex":1})"),
    Placed("scsiDisk", 2, R"({"boxIndex":2})"),
    Placed("scsiDisk", 3, R"({"boxIndex":255})"),
};

TEST_F(DriveCageDiscovery, EachBusPositionGivesACageWithItsDrives)
{
    LoadBoxes(kTwoBoxes, kPlacedDisks);
    // Each pair is a bus position given as (index, second index).
    Schema::StorageEnclosure& enclosure = AddEnclosure({{1, 0}, {2, 0}});
    Discover(enclosure);

    // Equal connector names, different ids; texts as the reply pads them,
    // empty ones left out.
    EXPECT_EQ(Cages(enclosure),
              (std::vector<std::string>{
                  CageId("101I") + " | {0,1} | ATTR_NAME_PORT=1I ATTR_NAME_PRODUCT_ID=SIM CAGE 8       "
                                   "ATTR_NAME_VENDOR_ID=SIMVEND  ATTR_NAME_FIRMWARE_REVISION=0102 "
                                   "ATTR_NAME_DRIVE_BAYS=8 ATTR_NAME_STATUS=ATTR_VALUE_STATUS_OK",
                  CageId("201I") + " | {2} | ATTR_NAME_PORT=1I ATTR_NAME_DRIVE_BAYS=4 "
                                   "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_OK",
              }));
    std::vector<unsigned> selectors;
    // One bus-parameters read is expected per position, in position order. With second index 0,
    // the selector equals the box index.
    for (const sim::RequestRecord& record : SentRecords("BMIC READ 0x65")) {
        selectors.push_back(Selector(record));
    }
    EXPECT_EQ(selectors, (std::vector<unsigned>{1, 2}));
}

// A re-enumeration finds the box as an enclosure, its cage below it and the
// box's drives in the cage; a drive on the controller stays there.
TEST_F(DriveCageDiscovery, AReenumerationPutsTheBoxsDrivesInItsCage)
{
    LoadBoxes(kTwoBoxes, kPlacedDisks);
    std::vector<std::string> tree;
    // No Discover call here: the tree checked is the one built when the boxes were loaded.
    for (const DevicePtr& enclosure : Children(Controller(), ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
        for (const DevicePtr& cage : Children(enclosure, ATTR_VALUE_TYPE_DRIVE_CAGE)) {
            std::string line = cage->GetUniqueId() + ":";
            for (const DevicePtr& drive : Children(cage, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
                // Keeps only the part after the last comma of the id, such as "PD:0".
                line += " " + drive->GetUniqueId().substr(drive->GetUniqueId().rfind(',') + 1);
            }
            tree.push_back(line);
        }
    }
    EXPECT_EQ(tree, (std::vector<std::string>{CageId("101I") + ": PD:0 PD:1", CageId("201I") + ": PD:2"}));
    std::vector<std::string> onController;
    for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        onController.push_back(drive->GetUniqueId().substr(drive->GetUniqueId().rfind(',') + 1));
    }
    EXPECT_EQ(onController, std::vector<std::string>{"PD:3"});
}

TEST_F(DriveCageDiscovery, TheSecondIndexJoinsTheSelectorAndTheId)
{
    LoadBoxes({R"({"index":3,"secondIndex":1,"connector":"2E","bays":12})"},
              {Placed("scsiDisk", 0, R"({"boxIndex":3})")});
    Schema::StorageEnclosure& enclosure = AddEnclosure({{3, 1}});
    Discover(enclosure);

    EXPECT_EQ(Cages(enclosure), (std::vector<std::string>{CageId("312E") + " | {0} | ATTR_NAME_PORT=2E "
                                                                          "ATTR_NAME_DRIVE_BAYS=12 "
                                                                          "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_OK"}));
    const std::vector<sim::RequestRecord> sent = SentRecords("BMIC READ 0x65");
    ASSERT_EQ(sent.size(), 1u);
    // 0x103 is 1 * 0x100 + 3, which places second index 1 above index 3 in the selector.
    EXPECT_EQ(Selector(sent[0]), 0x103u);
}

TEST_F(DriveCageDiscovery, AnEnclosureWithoutBusPositionsGetsNoCage)
{
    LoadBoxes(kTwoBoxes, kPlacedDisks);
    Schema::StorageEnclosure& enclosure = AddEnclosure({});
    Discover(enclosure);

    EXPECT_TRUE(Cages(enclosure).empty());
    // With no positions, no bus-parameters read is sent at all.
    EXPECT_TRUE(SentRecords("BMIC READ 0x65").empty());
}

TEST_F(DriveCageDiscovery, APositionTheControllerDoesNotAnswerGivesNoCage)
{
    LoadBoxes(kTwoBoxes, kPlacedDisks);
    Schema::StorageEnclosure& enclosure = AddEnclosure({{1, 0}, {2, 0}});
    // The failing read is the one for position 1, so only the cage at position 2 is expected. The
    // discovery as a whole still succeeds, as Discover checks.
    FailCtrl0Command("BMIC READ 0x65", 1);
    Discover(enclosure);

    const std::vector<std::string> cages = Cages(enclosure);
    ASSERT_EQ(cages.size(), 1u);
    EXPECT_EQ(cages[0].substr(0, cages[0].find(' ')), CageId("201I"));
}

// The port is the active path's long name when the controller names its
// connectors so and the active path is one of the eight; else the short name.
TEST_F(DriveCageDiscovery, TheConnectorNameFollowsTheActivePath)
{
    // Box 1 has a long name on its active path. Box 2's active path has no long name. Box 3's
    // active path, 255, is not one of the eight. Box 4's long name has a leading space, which is
    // expected trimmed to "X1". Box 5 has no short connector at all.
    LoadBoxes(
        {
            R"({"index":1,"connector":"1I","activePath":2,"paths":[{"number":2,"longName":"Port 2A"}]})",
            R"({"index":2,"connector":"2I","activePath":2,"paths":[{"number":2,"connector":"2X"}]})",
            R"({"index":3,"connector":"3I","activePath":255,"paths":[{"number":7,"longName":"Far"}]})",
            R"({"index":4,"connector":"4I","activePath":7,"paths":[{"number":7,"longName":" X1"}]})",
            R"({"index":5,"activePath":0,"paths":[{"number":0,"longName":"Cab0"}]})",
        },
        {Placed("scsiDisk", 0, R"({"boxIndex":1})")});
    struct Case {
        const char* longNames;
        std::vector<std::string> ports;
    };
    const Case cases[] = {
        {"", {"ATTR_NAME_PORT=1I", "ATTR_NAME_PORT=2I", "ATTR_NAME_PORT=3I", "ATTR_NAME_PORT=4I", "ATTR_NAME_PORT="}},
        {"ATTR_VALUE_LONG_CONNECTOR_NAMES_SUPPORTED_FALSE",
         {"ATTR_NAME_PORT=1I", "ATTR_NAME_PORT=2I", "ATTR_NAME_PORT=3I", "ATTR_NAME_PORT=4I", "ATTR_NAME_PORT="}},
        {"ATTR_VALUE_LONG_CONNECTOR_NAMES_SUPPORTED_TRUE",
         {"ATTR_NAME_PORT=Port 2A", "ATTR_NAME_PORT=2I", "ATTR_NAME_PORT=3I", "ATTR_NAME_PORT=X1",
          "ATTR_NAME_PORT=Cab0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longNames);
        // An empty value and FALSE both fall back to the short names, so box 5 then gets an empty
        // port.
        SetControllerAttribute(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, c.longNames);
        Schema::StorageEnclosure& enclosure = AddEnclosure({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
        Discover(enclosure);
        std::vector<std::string> ports;
        for (const DevicePtr& cage : Children(enclosure.GetSharedThis(), ATTR_VALUE_TYPE_DRIVE_CAGE)) {
            ports.push_back(Attributes(*cage, {ATTR_NAME_PORT}));
        }
        EXPECT_EQ(ports, c.ports);
        // The enclosure is removed so the next case's AddEnclosure starts without the previous
        // cages.
        Controller()->RemoveDevice(enclosure.GetSharedThis());
    }
}

// The controller's first bus-parameters read learns the reply's size from
// the reply (at most what a command block carries) and reads again when the
// reply is longer; later reads ask for that size at once.
TEST_F(DriveCageDiscovery, TheFirstReadLearnsTheReplySize)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        // Worked traces: every first read asks for 1536. With a usual-size reply, the second
        // position also uses 1536. With 256-drive maps the reply is 1568, so position 1 is read
        // again at 1568 and position 2 uses 1568 at once. A 4096-byte reply behaves the same way.
        // A 70000-byte reply is capped at 65535.
        std::vector<uint32_t> transfers;
    };
    const Case cases[] = {
        {"a reply of the usual size", {{"maxPhysicalDrives", "128"}}, {1536, 1536}},
        {"maps of 256 drives after the record", {}, {1536, 1568, 1568}},
        {"a reply of 4096 bytes", {{"busParametersSize", "4096"}}, {1536, 4096, 4096}},
        {"a size past 16 bits", {{"busParametersSize", "70000"}}, {1536, 65535, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadBoxes(kTwoBoxes, kPlacedDisks, c.keys);
        // Clears the learned size for command 0x65 so each case's first read learns it afresh.
        dynamic_cast<BMICDevice&>(*Controller()).SetTransferSize(0x65, 0);
        Schema::StorageEnclosure& enclosure = AddEnclosure({{1, 0}, {2, 0}});
        Discover(enclosure);

        std::vector<uint32_t> transfers;
        for (const sim::RequestRecord& record : SentRecords("BMIC READ 0x65")) {
            transfers.push_back(record.transferLength);
        }
        EXPECT_EQ(transfers, c.transfers);
        std::vector<std::string> drives;
        for (const DevicePtr& cage : Children(enclosure.GetSharedThis(), ATTR_VALUE_TYPE_DRIVE_CAGE)) {
            drives.push_back(Numbers(dynamic_cast<const Schema::DriveCage&>(*cage).GetPhysicalDriveMap()));
        }
        // The same drive maps in every case show that the longer replies are parsed to the same
        // cages.
        EXPECT_EQ(drives, (std::vector<std::string>{"{0,1}", "{2}"}));
    }
}

}  // namespace
