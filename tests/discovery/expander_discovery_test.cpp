// Expander discovery on ctrl0 and on an enclosure under it: which of the
// controller's expanders each takes (the controller's own by their box
// index, an enclosure's by its box's list or else by box index), what an
// expander's identify data publishes, the walk going on past an expander
// that fails its identify, and the filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "box_machine.h"
#include "velk/core/Filter.h"
#include "velk/operations/discover/DiscoverExpander.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/Expander.h"

namespace {

using namespace boxtest;

// Wraps Placed with the kind fixed to "expander", so an entry reads as Expander(7, OnBox(3)) and
// the placement JSON passes through unchanged.
std::string Expander(unsigned number, const std::string& placement)
{
    return Placed("expander", number, placement);
}

// Builds a placement holding only a box index. OnBox(3) gives {"boxIndex":3}. OnBox(255) is what
// kExpanders uses for the devices on the controller itself.
std::string OnBox(unsigned boxIndex)
{
    return R"({"boxIndex":)" + std::to_string(boxIndex) + "}";
}

// Box 1 lists expanders 7 and 9; box 2 lists none. Expander 7 says it sits
// in box 3, 9 and 13 in box 1, 11 in box 2, 12 on the controller, as does
// disk 0.
const std::vector<std::string> kBoxes = {R"({"index":1,"listed":[7,9]})", R"({"index":2})"};
// Disk 0 is placed like expander 12, on the controller, so the tests also check that a
// non-expander is neither identified nor taken.
const std::vector<std::string> kExpanders = {
    Placed("scsiDisk", 0, OnBox(255)), Expander(7, OnBox(3)),    Expander(9, OnBox(1)),
    Expander(11, OnBox(2)),          Expander(12, OnBox(255)), Expander(13, OnBox(1)),
};

// Fixture over the simulated box machine; each helper below runs one discovery, or reads back what
// it published or sent.
class ExpanderDiscovery : public BoxMachine {
protected:
    // Clears the request log first, so that Identified and SentRecords see only this run's
    // commands. The dynamic_cast to a reference throws std::bad_cast if the fixture's controller
    // is not an ArrayController.
    Core::OperationReturn DiscoverOnController()
    {
        plat::test::requestLog().clear();
        Operations::DiscoverExpander discover;
        return discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller()));
    }

    // Same as DiscoverOnController, but starts the walk at the given enclosure instead of the
    // controller.
    Core::OperationReturn DiscoverOn(Schema::StorageEnclosure& enclosure)
    {
        plat::test::requestLog().clear();
        Operations::DiscoverExpander discover;
        return discover.visit(enclosure);
    }

    // The device numbers of the expanders under the device.
    static std::vector<unsigned> Expanders(const DevicePtr& device)
    {
        // Collected from the expander children only, then sorted, so the comparisons do not depend
        // on the order in which children were added.
        std::vector<unsigned> numbers;
        for (const DevicePtr& expander : Children(device, ATTR_VALUE_TYPE_EXPANDER)) {
            numbers.push_back(dynamic_cast<Schema::Expander&>(*expander).GetDeviceNumber());
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    // The device numbers the identify commands since the log was cleared named.
    static std::vector<unsigned> Identified()
    {
        std::vector<unsigned> numbers;
        // The identify commands, in the order they were sent. They are not sorted, so the
        // expectations also fix the walk's order.
        for (const sim::RequestRecord& record : SentRecords("BMIC READ 0x15")) {
            // The device number is split over two CDB bytes: cdb[2] is the low byte and cdb[9] the
            // high byte. Because << binds tighter than |, this is cdb[2] | (cdb[9] << 8); expander
            // 12 has cdb[2]=12 and cdb[9]=0.
            numbers.push_back(record.cdb[2] | record.cdb[9] << 8);
        }
        return numbers;
    }
};

// Every expander is identified, but the disk is not, and only expander 12, whose box index is 255,
// ends up under the controller.
TEST_F(ExpanderDiscovery, TheControllerTakesOnlyItsOwnExpanders)
{
    LoadBoxes(kBoxes, kExpanders);
    EXPECT_TRUE(DiscoverOnController().IsSuccess());

    EXPECT_EQ(Expanders(Controller()), std::vector<unsigned>{12});
    EXPECT_EQ(Identified(), (std::vector<unsigned>{7, 9, 11, 12, 13}));
    // The child's unique id is the controller's id followed by ",E:" and the device number.
    EXPECT_EQ(Children(Controller(), ATTR_VALUE_TYPE_EXPANDER).front()->GetUniqueId(),
              Controller()->GetUniqueId() + ",E:12");
}

// Box 1 lists 7 and 9. Expander 7 is taken although it reports box 3, and expander 13 is not taken
// although it reports box 1.
TEST_F(ExpanderDiscovery, AnEnclosureTakesTheDevicesItsBoxLists)
{
    LoadBoxes(kBoxes, kExpanders);
    Schema::StorageEnclosure& enclosure = AddEnclosure({{1, 0}}, "1");
    EXPECT_TRUE(DiscoverOn(enclosure).IsSuccess());

    // Whatever their own box index; the others are not even identified.
    EXPECT_EQ(Expanders(enclosure.GetSharedThis()), (std::vector<unsigned>{7, 9}));
    EXPECT_EQ(Identified(), (std::vector<unsigned>{7, 9}));
    // The box's list comes from exactly one bus-parameters read, whose selector matches the
    // enclosure's box index 1.
    const std::vector<sim::RequestRecord> bus = SentRecords("BMIC READ 0x65");
    ASSERT_EQ(bus.size(), 1u);
    EXPECT_EQ(Selector(bus[0]), 1u);
}

// Box 2 has no list, so the expanders reporting box index 2 are taken; that is expander 11 alone.
TEST_F(ExpanderDiscovery, WithoutAListTheBoxIndexDecides)
{
    LoadBoxes(kBoxes, kExpanders);
    Schema::StorageEnclosure& second = AddEnclosure({{2, 0}}, "2");
    EXPECT_TRUE(DiscoverOn(second).IsSuccess());
    EXPECT_EQ(Expanders(second.GetSharedThis()), std::vector<unsigned>{11});

    // A box whose bus parameters cannot be read lists nothing either.
    Schema::StorageEnclosure& first = AddEnclosure({{1, 0}}, "1");
    // Failing the bus-parameters read makes box 1 behave like an unlisted box. Expanders 9 and 13,
    // both reporting box 1, are taken, and discovery still reports success.
    FailCtrl0Command("BMIC READ 0x65", 1);
    EXPECT_TRUE(DiscoverOn(first).IsSuccess());
    EXPECT_EQ(Expanders(first.GetSharedThis()), (std::vector<unsigned>{9, 13}));
}

// All three expanders sit on the controller. The fault matches only the identify command sent to
// expander 9.
TEST_F(ExpanderDiscovery, AnExpanderThatFailsItsIdentifyIsLeftOutAndTheWalkGoesOn)
{
    LoadBoxes(kBoxes, {Expander(7, OnBox(255)), Expander(9, OnBox(255)), Expander(12, OnBox(255))});
    sim::Fault fault;
    fault.match.target = "ctrl0dev9";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);

    const Core::OperationReturn result = DiscoverOnController();
    // The operation reports failure with a status attribute, yet 12, which comes after 9, is still
    // identified and published. Only 9 is left out.
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_STATUS));
    EXPECT_EQ(Expanders(Controller()), (std::vector<unsigned>{7, 12}));
    EXPECT_EQ(Identified(), (std::vector<unsigned>{7, 9, 12}));
}

// The enclosure is made directly, with no controller above it. It still gets a box index, so that
// the box index is not what is missing.
TEST_F(ExpanderDiscovery, AnEnclosureWithoutAControllerAboveFails)
{
    LoadBoxes(kBoxes, kExpanders);
    const DevicePtr loose(new Schema::StorageEnclosure(1, "LOOSE", "LOOSEKEY"));
    loose->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, "1"));
    EXPECT_TRUE(DiscoverOn(dynamic_cast<Schema::StorageEnclosure&>(*loose))
                    .HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE));
    // DiscoverOn cleared the log, so an empty log means the visit failed before sending any
    // command.
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

// What each expander on the controller publishes from its identify data,
// without and with the controller's long connector names and multiple paths.
// Texts are blank-padded and kept so; an absent product id is no text at
// all.
TEST_F(ExpanderDiscovery, AnExpanderPublishesItsPlaceAndIdentity)
{
    // No boxes, and all three expanders have box index 255, so all of them belong to the
    // controller and each case below publishes three expanders.
    LoadBoxes(
        {},
        {
            // Connector "??", box 0; paths 3 and 4 present, 3 active.
            Expander(20, R"({"boxIndex":255,"connector":"??","box":0,"activePath":3,
                "expanderProductId":"SIM EXPANDER",
                "paths":[{"number":3,"connector":"3A","box":5,"longName":" CN3 "},
                         {"number":4,"connector":"4B","box":6,"longName":"CN4"}]})"),
            // A single question mark; box 255; active path 2 not present.
            Expander(21, R"({"boxIndex":255,"connector":"?","box":255,"activePath":2,
                "paths":[{"number":0,"connector":"0A","box":1}]})"),
            // No connector name; box 4; active path 9 names no path.
            Expander(22, R"({"boxIndex":255,"connector":"","box":4,"activePath":9,
                "paths":[{"number":1,"connector":"1A","box":2,"longName":"LONG1"}]})"),
        });
    // Only these attributes are compared; an absent one simply drops out of the joined text.
    // Vendor, product and revision are padded to 8, 16 and 8 characters, which is why "SIMVEND" is
    // followed by two blanks and "SIM EXPANDER" by five.
    const std::vector<const char*> names = {ATTR_NAME_PORT,         ATTR_NAME_BOX,
                                            ATTR_NAME_VENDOR_ID,    ATTR_NAME_PRODUCT_ID,
                                            ATTR_NAME_FIRMWARE_REVISION, ATTR_NAME_WWID,
                                            ATTR_NAME_ACTIVE_PATH_PORT, ATTR_NAME_ACTIVE_PATH_BOX};
    const std::string identity20 = "ATTR_NAME_VENDOR_ID=SIMVEND  ATTR_NAME_PRODUCT_ID=SIM EXPANDER     "
                                   "ATTR_NAME_FIRMWARE_REVISION=A100     ATTR_NAME_WWID=5000C50000AB0014";
    const std::string identity21 = "ATTR_NAME_VENDOR_ID=SIMVEND  ATTR_NAME_FIRMWARE_REVISION=A100     "
                                   "ATTR_NAME_WWID=5000C50000AB0015";
    const std::string identity22 = "ATTR_NAME_VENDOR_ID=SIMVEND  ATTR_NAME_FIRMWARE_REVISION=A100     "
                                   "ATTR_NAME_WWID=5000C50000AB0016";
    struct Case {
        const char* what;
        const char* longNames;
        const char* multiPath;
        std::vector<std::string> expanders;
    };
    const Case cases[] = {
        {"short names, one path",
         "",
         "",
         {"ATTR_NAME_PORT=ATTR_VALUE_PORT_UNKNOWN " + identity20, "ATTR_NAME_PORT=?  " + identity21,
          "ATTR_NAME_BOX=4 " + identity22}},
        {"short names, multiple paths",
         "",
         "ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE",
         {"ATTR_NAME_PORT=ATTR_VALUE_PORT_UNKNOWN " + identity20 +
              " ATTR_NAME_ACTIVE_PATH_PORT=3A ATTR_NAME_ACTIVE_PATH_BOX=5",
          "ATTR_NAME_PORT=?  " + identity21, "ATTR_NAME_BOX=4 " + identity22}},
        {"long names, multiple paths",
         "ATTR_VALUE_LONG_CONNECTOR_NAMES_SUPPORTED_TRUE",
         "ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE",
         {"ATTR_NAME_PORT=CN3 " + identity20 + " ATTR_NAME_ACTIVE_PATH_PORT=CN3 ATTR_NAME_ACTIVE_PATH_BOX=5",
          "ATTR_NAME_PORT=?  " + identity21, "ATTR_NAME_BOX=4 " + identity22}},
    };
    // The active-path attributes appear only with multiple paths, and only for 20, whose active
    // path 3 is present. They come from path 3: connector 3A, or long name CN3, and box 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetControllerAttribute(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, c.longNames);
        SetControllerAttribute(ATTR_NAME_MULTI_PATH_SUPPORTED, c.multiPath);
        // The expanders from the previous case are removed, so each case is discovered afresh
        // under its own controller attributes rather than adding to the earlier ones.
        for (const DevicePtr& expander : Children(Controller(), ATTR_VALUE_TYPE_EXPANDER)) {
            Controller()->RemoveDevice(expander);
        }
        EXPECT_TRUE(DiscoverOnController().IsSuccess());
        std::vector<std::string> expanders;
        for (const DevicePtr& expander : Children(Controller(), ATTR_VALUE_TYPE_EXPANDER)) {
            expanders.push_back(Attributes(*expander, names));
        }
        // The expectations list the expanders in the order 20, 21, 22.
        EXPECT_EQ(expanders, c.expanders);
    }
}

// The filter comes from a temporary DiscoverExpander and is held by the shared_ptr. It passes the
// controller and an enclosure that has a box index.
TEST_F(ExpanderDiscovery, TheFilterTakesControllersAndEnclosuresInABox)
{
    LoadBoxes(kBoxes, kExpanders);
    Schema::StorageEnclosure& boxed = AddEnclosure({{1, 0}}, "1");
    Schema::StorageEnclosure& unboxed = AddEnclosure({});
    const Common::shared_ptr<Core::Filter> filter = Operations::DiscoverExpander().GetFilter();
    struct Case {
        const char* what;
        DevicePtr device;
        bool available;
    };
    const Case cases[] = {
        {"the controller", Controller(), true},
        {"an enclosure with a box index", boxed.GetSharedThis(), true},
        {"an enclosure without one", unboxed.GetSharedThis(), false},
        {"a drive", Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE).front(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::FilterReturn result = filter->Apply(c.device);
        EXPECT_EQ(result.available, c.available);
        // Each refusal carries the not-applicable reason.
        if (!c.available) {
            EXPECT_TRUE(result.HasAttributeValue(ATTR_NAME_UNAVAILABLE_REASON, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE));
        }
    }
}

}  // namespace
