// Two RAID controllers of one machine, each with logical drives of its own
// and one of them also presenting a logical device of an external array:
// one re-enumeration gives each controller's logical drives the addresses
// that controller reports (through its own node, with its own identifiers)
// and each controller only the remote volumes it presents.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "raid_machine.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace raidtest;

std::string Field(const std::string& address, Core::SysMod::DeviceAddressField field)
{
    Core::SysMod::DeviceAddress fields;
    Core::SysMod::ParseDeviceAddress(address, fields);
    return fields[field];
}

std::string AddressOf(const Core::Device& device)
{
    return dynamic_cast<const ConcreteSCSIDevice&>(device).GetDeviceAddress();
}

// A logical device of `controller`, with the identifier it reports; an
// external one is a volume of an external array in enclosure box 2.
std::string Volume(const std::string& controller, unsigned number, const std::string& identifier,
                   const std::string& members, bool external = false)
{
    const std::string n = std::to_string(number);
    return R"({"name":")" + controller + "ld" + n + R"(","number":)" + n + R"(,"identifier":")" + identifier + R"(",)" +
           (external ? R"("external":true,"boxIndex":2,)" : "") +
           Identity(external ? "REMOTE VOLUME" : "LOGICAL VOLUME", controller + "LD" + n, 0x300 + number) +
           R"(,"members":)" + members + R"(,"configuration":{}})";
}

class LogicalDevicesPerController : public RaidMachine {
protected:
    // ctrl0 with disks 0 and 1 and a logical drive on each; ctrl1 (its
    // drives as the sample machine has them) with logical drive 0 on its
    // disk 0, the same number as one of ctrl0's, and logical device 5 of an
    // external array. Then one re-enumeration.
    void SetUp() override
    {
        const std::string ctrl1Logical =
            List({Volume("ctrl1", 0, "600508B1001CC1C1000000000000C100", R"({"data":[0]})"),
                  Volume("ctrl1", 5, "600143800ABCDEF0000000000000C105", "{}", true)});
        std::string error;
        testsupport::StopUnlessLoaded(
            describedtest::LoadSampleWithKeys(
                {{"boxes", "[]"},
                 {"physical", List({Disk(0), Disk(1)})},
                 {"logical", List({Volume("ctrl0", 0, "600508B1001CC0C0000000000000C000", R"({"data":[0]})"),
                                   Volume("ctrl0", 1, "600508B1001CC0C0000000000000C001", R"({"data":[1]})")})}},
                path_, &error,
                [&](nlohmann::ordered_json& description) {
                    for (auto& adapter : description["storage"]["adapters"]) {
                        if (adapter["name"] == "ctrl1") {
                            adapter["ciss"]["logical"] = nlohmann::ordered_json::parse(ctrl1Logical);
                        }
                    }
                }),
            error);
        Operations::RegisterOperations();
        Enumerate();
    }

    // A fresh root and its first re-enumeration.
    void Enumerate()
    {
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
    }

    // The array controllers that hold logical devices, by serial number,
    // each with the logical drives it reported as "LD:number node
    // protocol-address identifier" (from the address the drive was given;
    // the node "own" when it is the controller's) and its remote volumes as
    // their unique ids. The controller also counts the external device among
    // its configured logical drives, without reporting a local address for
    // it; that drive is left out.
    std::map<std::string, std::vector<std::string>> LogicalDevices()
    {
        std::map<std::string, std::vector<std::string>> found;
        for (const DevicePtr& controller : Children(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            const std::string node = Field(AddressOf(*controller), Core::SysMod::FieldNodePath);
            std::vector<std::string> held;
            for (const DevicePtr& array : Children(controller, ATTR_VALUE_TYPE_ARRAY)) {
                for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                    const std::string address = AddressOf(*drive);
                    if (Field(address, Core::SysMod::FieldKind) != "LOCAL_LOGICAL_DEVICE") {
                        continue;
                    }
                    const std::string driveNode = Field(address, Core::SysMod::FieldNodePath);
                    held.push_back("LD:" + std::to_string(dynamic_cast<Schema::LogicalDrive&>(*drive).GetDriveNumber()) +
                                   " " + (driveNode == node ? "own" : driveNode) + " " +
                                   Field(address, Core::SysMod::FieldProtocolAddress) + " " +
                                   Field(address, Core::SysMod::FieldUniqueId));
                }
            }
            for (const DevicePtr& volume : Children(controller, ATTR_VALUE_TYPE_REMOTE_VOLUME)) {
                held.push_back(volume->GetUniqueId());
            }
            if (!held.empty()) {
                std::string serial = controller->GetAttributeText(ATTR_NAME_CONTROLLER_SERIAL_NUMBER);
                serial.erase(serial.find_last_not_of(' ') + 1);
                found[serial] = held;
            }
        }
        return found;
    }
};

// What each controller holds after a re-enumeration of the fixture's machine.
const std::map<std::string, std::vector<std::string>> kHeld = {
    {"PCTRL0SERIAL01",
     {"LD:0 own CISS:0000004000000000 600508B1001CC0C0000000000000C000",
      "LD:1 own CISS:0100004000000000 600508B1001CC0C0000000000000C001"}},
    {"PCTRL1SERIAL01",
     {"LD:0 own CISS:0000004000000000 600508B1001CC1C1000000000000C100", "RV:600143800ABCDEF0000000000000C105,V:5"}},
};

TEST_F(LogicalDevicesPerController, EachControllerKeepsItsOwnAddressesAndIdentifiers)
{
    EXPECT_EQ(LogicalDevices(), kHeld);
}

// ctrl1's first logical list answered 20 bytes short: of its last entry, the
// external device's, the controller moved the first four bytes only (not
// byte 4, which marks it external). The run files nothing from that entry,
// so its logical drive 5 is no local drive at a half-moved address, neither
// in that run nor after a later one without the fault.
TEST_F(LogicalDevicesPerController, AnEntryTheControllerMovedInPartIsNoDevice)
{
    sim::Fault fault;
    fault.match.target = "ctrl1/CISS:0000000000000000";
    fault.match.command = "REPORT LOGICAL LUNS";
    fault.match.nth = 2;
    fault.action.kind = sim::FaultAction::Kind::ShortAnswer;
    fault.action.bytes = 20;
    plat::test::faults().add(fault);
    Enumerate();
    EXPECT_EQ(LogicalDevices(), kHeld);
    plat::test::faults().clear();
    Reenumerate();
    EXPECT_EQ(LogicalDevices(), kHeld);
}

}  // namespace
