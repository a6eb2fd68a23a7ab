// External controller and remote volume discovery on ctrl0 of the sample
// machine with its devices replaced: the controllers of external arrays that
// ctrl0 reports among its physical devices, with what its identify data and
// their own identification pages say, the walk past one whose identify data
// cannot be read, and the logical devices of external arrays as remote
// volumes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "raid_machine.h"
#include "velk/operations/discover/DiscoverArrayController.h"
#include "velk/operations/discover/DiscoverExternalArrayController.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/ExternalControllerAttributes.h"

namespace {

using namespace raidtest;

// The attributes Externals reports for each external controller, in this order; any that are
// absent are skipped.
const char* const kShown[] = {
    ATTR_NAME_VENDOR_ID,           ATTR_NAME_PRODUCT_ID,  ATTR_NAME_FIRMWARE_REVISION,
    ATTR_NAME_CONTROLLER_PORT,     ATTR_NAME_WWID,        ATTR_NAME_ACTIVE_PORT,
    ATTR_NAME_ENCLOSURE_ADDRESS,   ATTR_NAME_TBM_ADDRESS, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
};

// An external array controller of ctrl0 with its own NAA name, further
// page-0x83 identifiers and further keys (its "placement", its "unit").
std::string External(unsigned number, const std::string& identifiers = "[]", const std::string& more = "")
{
    // The name "ctrl0ext<n>" is what the fault targets match. The NAA name ends in two hex digits
    // of the number, so controller 20 gets WWID 500143800000AA14 and controller 50 gets
    // 500143800000AA32.
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0ext)" + n + R"(","number":)" + n +
           R"(,"kind":"externalController","identity":{"vendor":"SIMARRAY","product":"SIMARRAY 2000 CT","revision":"B200","serial":"EXTCTRL)" +
           n + R"(","naa":"500143800000AA)" + Hex(number, 2) + R"("},"identifiers":)" + identifiers +
           (more.empty() ? "" : "," + more) + "}";
}

std::string Naa(const std::string& digits)
{
    // A port-associated NAA designator. The tests expect the last such designator to be published
    // as the enclosure address.
    return R"({"type":"naa","association":"port","value":")" + digits + R"("})";
}

// A vendor-specific identifier of `bytes` bytes, the hexadecimal digits
// `from16` written from byte 16 on as far as they fit.
std::string VendorSpecific(std::size_t bytes, const std::string& from16)
{
    // Produces 2*bytes zero digits, then overwrites from digit 32, which is byte 16, with as much
    // of from16 as fits. VendorSpecific(20,"0A000005") sets bytes 16-19 to 0A 00 00 05, giving the
    // management address 10.0.0.5. With 19 bytes only "0A0000" fits. bytes must be at least 16.
    std::string digits(2 * bytes, '0');
    digits.replace(32, std::min(from16.size(), digits.size() - 32), from16, 0, digits.size() - 32);
    return R"({"type":"vendorSpecific","value":")" + digits + R"("})";
}

// An external logical device of ctrl0 in enclosure box `box`.
std::string ExternalVolume(unsigned number, unsigned box)
{
    // Marked external, and given a box index. The tests show its unique id as "RV:" plus this
    // identifier plus ",V:" and the number.
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0rv)" + n + R"(","number":)" + n + R"(,"identifier":"600143800ABCDEF000000000000000)" +
           Hex(number, 2) + R"(","external":true,"boxIndex":)" + std::to_string(box) + "," +
           Identity("REMOTE VOLUME", "RV" + n, 0x200 + number) + R"(,"members":{},"configuration":{}})";
}

// Fixture over the simulated RAID machine, with readers for the external controllers published
// under ctrl0.
class ExternalControllerDiscovery : public RaidMachine {
protected:
    // ctrl0's external controllers by device number, each as its shown
    // attributes, "name=value" in the order of kShown.
    std::map<std::string, std::vector<std::string>> Externals()
    {
        std::map<std::string, std::vector<std::string>> found;
        const std::string controller = Controller()->GetUniqueId();
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER)) {
            std::vector<std::string> shown;
            for (const char* name : kShown) {
                if (device->HasAttribute(name)) {
                    shown.push_back(std::string(name) + "=" + device->GetAttributeText(name));
                }
            }
            // Keyed by the unique id with the controller's id prefix removed, for example
            // ",EAC:20". The map sorts the keys as text.
            found[device->GetUniqueId().substr(controller.size())] = shown;
        }
        return found;
    }

    // The value of one attribute of the external controller, "-" when absent.
    std::string Shown(unsigned number, const std::string& name)
    {
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER)) {
            // The controller is found by its unique id. If there is no such controller, the
            // returned text names the missing number, so a failed expectation shows which one.
            if (device->GetUniqueId() == Controller()->GetUniqueId() + ",EAC:" + std::to_string(number)) {
                return device->HasAttribute(name) ? device->GetAttributeText(name) : "-";
            }
        }
        return "no controller " + std::to_string(number);
    }
};

// Expected mapping: the NAA designator becomes the enclosure address; bytes 16-19 of the
// vendor-specific identifier become the management address; "unit" becomes the remote enclosure
// box index; the placement connector becomes the port; and active path 1's connector, 2E, becomes
// the active port.
TEST_F(ExternalControllerDiscovery, PublishesEachControllerWithItsIdentityPortsAndAddresses)
{
    Load({Disk(0),
          External(20, "[" + Naa("500143800000BB14") + "," + VendorSpecific(20, "0A000005") + "]",
                   R"("unit":3,"placement":{"connector":"1E","activePath":1,)"
                   R"("paths":[{"number":0,"connector":"1E"},{"number":1,"connector":"2E"}]})")},
         {});
    EXPECT_EQ(Externals(), (std::map<std::string, std::vector<std::string>>{
                               {",EAC:20",
                                {"ATTR_NAME_VENDOR_ID=SIMARRAY", "ATTR_NAME_PRODUCT_ID=SIMARRAY 2000 CT",
                                 "ATTR_NAME_FIRMWARE_REVISION=B200    ", "ATTR_NAME_CONTROLLER_PORT=1E",
                                 "ATTR_NAME_WWID=500143800000AA14", "ATTR_NAME_ACTIVE_PORT=2E",
                                 "ATTR_NAME_ENCLOSURE_ADDRESS=500143800000BB14", "ATTR_NAME_TBM_ADDRESS=10.0.0.5",
                                 "ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX=3"}},
                           }));
    // The box index is a text, as the association of remote volumes compares it.
    const std::vector<DevicePtr> externals = Children(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER);
    ASSERT_EQ(externals.size(), 1u);
    // The box index is stored as the text "3", not as a number; compare the remote volumes' box
    // index further down.
    EXPECT_TRUE(externals.front()->GetAttribute(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX).GetAny() ==
                Core::AttributeValue(std::string("3")).GetAny());

    // Found again, it stays the same device.
    Reenumerate();
    const std::vector<DevicePtr> again = Children(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER);
    ASSERT_EQ(again.size(), 1u);
    // After reenumeration the same object is still in place, checked by pointer identity rather
    // than by equal attributes.
    EXPECT_EQ(again.front().get(), externals.front().get());
}

TEST_F(ExternalControllerDiscovery, ThePortAndActivePortFollowTheIdentifyData)
{
    struct Case {
        unsigned number;
        const char* placement;
        const char* port;
        const char* activePort;
    };
    const Case cases[] = {
        {30, R"({"connector":"??"})", ATTR_VALUE_CONTROLLER_PORT_UNKNOWN, "1I"},
        {31, R"({"connector":"  "})", "-", "1I"},
        {32, R"({"connector":"3E","activePath":1,"paths":[{"number":0,"connector":"3E"}]})", "3E", "-"},
        {33, R"({"connector":"4E","activePath":9,"paths":[{"number":0,"connector":"4E"},{"number":1,"connector":"5E"}]})",
         "4E", "-"},
        {34, R"({"connector":"6E","activePath":7,"paths":[{"number":7,"connector":"7E"}]})", "6E", "7E"},
    };
    std::vector<std::string> physical;
    for (const Case& c : cases) {
        physical.push_back(External(c.number, "[]", std::string(R"("placement":)") + c.placement));
    }
    Load(physical, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        EXPECT_EQ(Shown(c.number, ATTR_NAME_CONTROLLER_PORT), c.port);
        EXPECT_EQ(Shown(c.number, ATTR_NAME_ACTIVE_PORT), c.activePort);
    }
}

TEST_F(ExternalControllerDiscovery, TheIdentificationPageGivesTheEnclosureAndManagementAddresses)
{
    // A page given as bytes: two 8-byte NAA designators, then a 20-byte
    // vendor-specific one that runs past the page's length.
    const std::string pastThePage = R"("rawReplies":{"vpdPages":{"83":")"
                                    "0C830026"
                                    "010300085001438000004501"
                                    "011300085001438000004502"
                                    "010000140000000000000000000000000000000000000000"
                                    R"("}})";
    struct Case {
        unsigned number;
        std::string identifiers;
        const char* enclosure;
        const char* management;
        std::string more;
    };
    // Of two NAA designators, the second (4102) is taken. A 16-byte NAA gives no address, and
    // neither does a 19-byte vendor-specific identifier. A 24-byte one with C0 A8 01 14 at byte 16
    // gives 192.168.1.20. Case 45 takes its page from raw bytes instead.
    const Case cases[] = {
        {40, "[]", "-", "-", ""},
        {41, "[" + Naa("5001438000004101") + "," + Naa("5001438000004102") + "]", "5001438000004102", "-", ""},
        {42, "[" + Naa("6001438000004201000000000000ABCD") + "]", "-", "-", ""},
        {43, "[" + VendorSpecific(19, "0A000005") + "]", "-", "-", ""},
        {44, "[" + VendorSpecific(24, "C0A80114") + "]", "-", "192.168.1.20", ""},
        {45, "[]", "5001438000004502", "-", pastThePage},
    };
    std::vector<std::string> physical;
    for (const Case& c : cases) {
        physical.push_back(External(c.number, c.identifiers, c.more));
    }
    Load(physical, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifiers);
        EXPECT_EQ(Shown(c.number, ATTR_NAME_ENCLOSURE_ADDRESS), c.enclosure);
        EXPECT_EQ(Shown(c.number, ATTR_NAME_TBM_ADDRESS), c.management);
        // The vendor id is checked in every case, so no address case may lose the controller's
        // identity.
        EXPECT_EQ(Shown(c.number, ATTR_NAME_VENDOR_ID), "SIMARRAY");
    }
}

TEST_F(ExternalControllerDiscovery, AFailedIdentificationPageOnlyLeavesOutTheAddresses)
{
    // Only INQUIRY to this controller fails. The WWID comes from ctrl0's identify data, so it
    // survives, and only the two addresses are lost.
    Load({External(50, "[" + Naa("5001438000005002") + "," + VendorSpecific(20, "0A000005") + "]")}, {});
    sim::Fault fault;
    fault.match.target = "ctrl0ext50";
    fault.match.command = "INQUIRY";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    // Discards the tree that Load built, so the addresses checked come from rediscovery under the
    // fault rather than from the earlier pass.
    root_ = (new Schema::ModRoot())->GetSharedThis();
    Reenumerate();
    EXPECT_EQ(Shown(50, ATTR_NAME_ENCLOSURE_ADDRESS), "-");
    EXPECT_EQ(Shown(50, ATTR_NAME_TBM_ADDRESS), "-");
    EXPECT_EQ(Shown(50, ATTR_NAME_WWID), "500143800000AA32");
}

TEST_F(ExternalControllerDiscovery, AControllerWhoseIdentifyFailsIsLeftOutAndTheWalkGoesOn)
{
    Load({External(60), External(61), External(62)}, {});
    // A fresh tree with ctrl0 only, and ctrl0's identify data of 61 failing.
    root_ = (new Schema::ModRoot())->GetSharedThis();
    // Controller discovery runs before the fault is added, so ctrl0 itself is found normally and
    // only the external walk meets the failing identify.
    Operations::DiscoverArrayController controllers;
    ASSERT_TRUE(controllers.visit(dynamic_cast<Schema::ModRoot&>(*root_)).IsSuccess());
    sim::Fault fault;
    fault.match.target = "ctrl0ext61";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);

    Operations::DiscoverExternalArrayController discover;
    const Core::OperationReturn result = discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller()));
    // The failed identify of 61 makes the operation fail with a low-level status. The walk still
    // goes on, and 62 is published.
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS));
    std::vector<std::string> published;
    for (const auto& [id, shown] : Externals()) {
        published.push_back(id);
    }
    EXPECT_EQ(published, (std::vector<std::string>{",EAC:60", ",EAC:62"}));
}

TEST_F(ExternalControllerDiscovery, PublishesTheExternalLogicalDevicesAsRemoteVolumes)
{
    // Only the two external logical devices become remote volumes, not the local logical drive 0.
    // They are expected as 2 then 7, although 7 is loaded first.
    Load({Disk(0), Disk(1)}, {ExternalVolume(7, 3), LogicalDrive(0, R"({"data":[0,1]})"), ExternalVolume(2, 12)});
    std::vector<std::string> volumes;
    for (const DevicePtr& volume : Children(Controller(), ATTR_VALUE_TYPE_REMOTE_VOLUME)) {
        volumes.push_back(volume->GetUniqueId() + " box " + volume->GetAttributeText(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
        // The box index is a 16-bit number, equal to no other kind of value.
        const Core::AttributeValue value = volume->GetAttribute(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX);
        const Common::Any& box = value.GetAny();
        const auto number = static_cast<unsigned short>(std::stoi(volume->GetAttributeText(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX)));
        // Unlike the external controller's textual box index, this one is an unsigned short. It
        // compares equal to neither an unsigned int nor a string holding the same digits.
        EXPECT_TRUE(box == Core::AttributeValue(number).GetAny());
        EXPECT_FALSE(box == Core::AttributeValue(static_cast<unsigned int>(number)).GetAny());
        EXPECT_FALSE(box == Core::AttributeValue(std::to_string(number)).GetAny());
    }
    EXPECT_EQ(volumes, (std::vector<std::string>{"RV:600143800ABCDEF00000000000000002,V:2 box 12",
                                                 "RV:600143800ABCDEF00000000000000007,V:7 box 3"}));
}

// Without external devices, neither remote volumes nor external controllers are published.
TEST_F(ExternalControllerDiscovery, LocalLogicalDrivesAreNoRemoteVolumes)
{
    Load({Disk(0), Disk(1)}, {LogicalDrive(0, R"({"data":[0,1]})")});
    EXPECT_TRUE(Children(Controller(), ATTR_VALUE_TYPE_REMOTE_VOLUME).empty());
    EXPECT_TRUE(Children(Controller(), ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER).empty());
}

}  // namespace
