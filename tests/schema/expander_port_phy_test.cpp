// Expanders, tape drives, ports and phys: what they publish, how they tell
// devices apart and how their ids nest, detached devices included.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schema/identity_cases.h"
#include "schema/raid_tree_support.h"
#include "system/example_machine.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/core/AttributeValue.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/Expander.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/Phy.h"
#include "velk/schema/Port.h"
#include "velk/schema/SEP.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/schema/TapeDrive.h"
#include "velk/schema/Visitors.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace schematest;
using Schema::Expander;
using Schema::Phy;
using Schema::Port;
using Schema::TapeDrive;

// Tests the schema classes for SAS expanders, tape drives, ports and phys. The checks cover the
// type and number attributes each constructor publishes, which pairs count as one device, and the
// unique ids they build below an array controller or adapter. They also cover what survives
// rediscovery, cloning and removal from the tree. Most devices are built from address text made by
// DeviceAddress, which sets base id, location, device number and protocol address and leaves every
// other field empty. ClassProbe checks that each class reaches only its own visit overload, and a
// fixture on the example machine sends a SCSI inquiry to a tape drive.
std::string DeviceAddress(const std::string& deviceNumber, const std::string& protocolAddress,
                          const std::string& location = "Slot 1") {
    // The base id never varies, so two addresses made here can differ only in location, device
    // number or protocol address, the three fields the identity cases play with.
    return AddressOf({{Core::SysMod::FieldBaseId, "PCI\\CTRL0"},
                      {Core::SysMod::FieldLocation, location},
                      {Core::SysMod::FieldDeviceNumber, deviceNumber},
                      {Core::SysMod::FieldProtocolAddress, protocolAddress}});
}

TEST(ExpanderTapePortPhy, ConstructorsPublishTypeAndNumber) {
    // The expander takes no number argument; 20 comes from the address's device-number field.
    Expander expander(DeviceAddress("20", "CISS:0000004001000000"));
    EXPECT_EQ(expander.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_EXPANDER);
    EXPECT_EQ(expander.GetDeviceNumber(), 20);
    EXPECT_EQ(expander.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "20");

    // An empty device-number field is expected to read as 0, both as a number and as attribute
    // text, rather than failing.
    Expander unnumbered(DeviceAddress("", "CISS:0000004001000000"));
    EXPECT_EQ(unnumbered.GetDeviceNumber(), 0);
    EXPECT_EQ(unnumbered.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "0");

    // The explicit number 7 is expected to win over the address's device number 99, while the
    // address text itself is kept whole.
    TapeDrive tape(DeviceAddress("99", "CISS:0000000007000000"), 7);
    EXPECT_EQ(tape.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_TAPE_DRIVE);
    EXPECT_EQ(tape.GetDeviceNumber(), 7);
    EXPECT_EQ(tape.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "7");
    EXPECT_EQ(tape.GetDeviceAddress(), DeviceAddress("99", "CISS:0000000007000000"));

    // With empty address text the port is expected to carry exactly one attribute, its type, so
    // the port number 2 is not published as an attribute.
    Port port(DeviceAddress("", ""), 2);
    EXPECT_EQ(port.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_PORT);
    EXPECT_EQ(std::distance(port.BeginAttributes(), port.EndAttributes()), 1);

    // The number is typed 16-bit so the stored Any below can be compared by type: an Any holding
    // the string "3" must not compare equal.
    const uint16_t number = 3;
    Phy phy(number);
    EXPECT_EQ(phy.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_PHY);
    // Held as a 16-bit number, read as its decimal text.
    const Common::Any held = phy.GetAttribute(ATTR_NAME_PHY_NUMBER).GetAny();
    EXPECT_TRUE(held == Common::Any(static_cast<unsigned short>(3)));
    EXPECT_FALSE(held == Common::Any(std::string("3")));
    EXPECT_EQ(phy.GetAttributeText(ATTR_NAME_PHY_NUMBER), "3");
}

TEST(ExpanderTapePortPhy, SameDeviceTests) {
    // Each raw pointer is handed straight to a DevicePtr, which owns it from then on.
    auto make = [](Core::Device* device) { return DevicePtr(device); };
    const std::string here = DeviceAddress("20", "CISS:0000004001000000");
    // The expected results show the identity rules: expanders match on protocol address alone
    // (device number 20 vs 21 and Slot 1 vs Slot 9 still match), tape drives, ports and phys on
    // their number alone, and a port and a phy, or an expander and a tape drive, never match even
    // with the same number or address.
    ExpectSameDevice({
        {"expanders differing outside base id and protocol address", make(new Expander(here)),
         make(new Expander(DeviceAddress("21", "CISS:0000004001000000", "Slot 9"))), true},
        {"expanders at two protocol addresses", make(new Expander(here)),
         make(new Expander(DeviceAddress("20", "CISS:0000004002000000"))), false},
        {"tape drives with one number, two addresses", make(new TapeDrive(here, 7)),
         make(new TapeDrive(DeviceAddress("8", "CISS:0000000008000000"), 7)), true},
        {"tape drives with two numbers", make(new TapeDrive(here, 7)), make(new TapeDrive(here, 8)), false},
        {"ports with one number", make(new Port("a", 1)), make(new Port("b", 1)), true},
        {"ports with two numbers", make(new Port("a", 1)), make(new Port("a", 2)), false},
        {"phys with one number", make(new Phy(4)), make(new Phy(4)), true},
        {"phys with two numbers", make(new Phy(4)), make(new Phy(5)), false},
        {"a port and a phy of one number", make(new Port("a", 4)), make(new Phy(4)), false},
        {"an expander and a tape drive at one address", make(new Expander(here)), make(new TapeDrive(here, 20)),
         false},
    });
}

TEST(ExpanderTapePortPhy, UniqueIdsNestInTheControllersOrParentsId) {
    // The controller's id starts "AC:X" and the adapter's "HBA:5"; the Other node between them and
    // the tape adds nothing to ids below it, as the tape's "AC:X,TD:7" shows.
    DevicePtr controller = Controller::Create("X");
    DevicePtr adapter = Adapter::Create("5");
    DevicePtr between = Attach(controller, new Other("o"));
    DevicePtr expander = Attach(controller, new Expander(DeviceAddress("20", "CISS:0000004001000000")));
    DevicePtr tape = Attach(between, new TapeDrive(DeviceAddress("", "CISS:0000000007000000"), 7));

    // The expander id uses its device number under prefix E, the tape drive its own number under
    // prefix TD, both appended directly to the controller's id.
    EXPECT_EQ(expander->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,E:20");
    EXPECT_EQ(tape->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,TD:7");
    // An expander with an empty device number becomes E:0. Ports take the nearest controller's id
    // plus Port:n, whatever lies between. Phys append PY:n to their parent's full id, so they nest
    // under an expander or tape drive, or directly under an adapter.
    ExpectIdsOnceAttached({
        {"expander below an adapter", adapter, new Expander(DeviceAddress("", "CSMI:1")), "HBA:5,E:0"},
        {"tape drive below an adapter", adapter, new TapeDrive(DeviceAddress("", "CSMI:2"), 300), "HBA:5,TD:300"},
        {"port below the controller", controller, new Port("", 0), "AC:X,Port:0"},
        {"port further down", between, new Port("", 65535), "AC:X,Port:65535"},
        {"phy of an expander", expander, new Phy(3), "AC:X,E:20,PY:3"},
        {"phy of a tape drive", tape, new Phy(0), "AC:X,TD:7,PY:0"},
        {"phy of a device of no controller", adapter, new Phy(1), "HBA:5,PY:1"},
    });
}

TEST(ExpanderTapePortPhy, PortWithoutParentIsXxxAndTakesItsIdOnceAttached) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr port(new Port("", 1));
    // Before it is attached a port's id is expected to be the text "xxx", not an empty string.
    EXPECT_EQ(port->GetUniqueId(), "xxx");
    // AddDevice returns true for a new child, and attaching is what gives the port its id.
    EXPECT_TRUE(controller->AddDevice(port));
    EXPECT_EQ(port->GetUniqueId(), "AC:X,Port:1");

    // A rediscovered twin refreshes the attached port and stays outside the tree.
    DevicePtr twin(new Port("", 1));
    // The twin counts as the same device (port number 1), so AddDevice returns false, the child
    // count stays 1 and the twin keeps "xxx".
    EXPECT_FALSE(controller->AddDevice(twin));
    EXPECT_EQ(ChildCount(*controller), 1u);
    EXPECT_EQ(twin->GetUniqueId(), "xxx");

    // An adapter is no array controller: a port below one has no anchor.
    DevicePtr adapter = Adapter::Create("5");
    // A port below an adapter gets an empty id, while a phy below the same adapter nests in
    // "HBA:5", so only ports need an array controller above them.
    DevicePtr orphan = Attach(adapter, new Port("", 2));
    EXPECT_EQ(orphan->GetUniqueId(), "");
}

TEST(ExpanderTapePortPhy, RediscoveryKeepsOneDeviceAndEarlierAttributes) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr tape = Attach(controller, new TapeDrive(DeviceAddress("", "CISS:0000000007000000"), 7));
    // Set on the attached tape before rediscovery, to show the rediscovered twin below does not
    // overwrite or clear it.
    tape->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_REVISION, "T100"));
    auto* twin = new TapeDrive(DeviceAddress("", "CISS:0000000007000000"), 7);
    // The twin matches by number 7, so it is rejected and the attached object keeps both its
    // firmware revision and its id.
    EXPECT_FALSE(controller->AddDevice(DevicePtr(twin)));
    EXPECT_EQ(ChildCount(*controller), 1u);
    EXPECT_EQ(tape->GetAttributeText(ATTR_NAME_FIRMWARE_REVISION), "T100");
    EXPECT_EQ(tape->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,TD:7");
}

TEST(ExpanderTapePortPhy, ClonesKeepAddressAndNumbers) {
    DevicePtr controller = Controller::Create("X");
    const std::string address = DeviceAddress("20", "CISS:0000004001000000");
    DevicePtr expander = Attach(controller, new Expander(address));
    DevicePtr tape = Attach(controller, new TapeDrive(address, 9));
    DevicePtr port = Attach(controller, new Port("", 4));
    DevicePtr phy = Attach(expander, new Phy(6));

    // Each of the four kinds must clone to the same dynamic type, count as the same device, carry
    // the unique id as attribute text and have no children, so the expander's phy is not copied.
    for (const DevicePtr& device : {expander, tape, port, phy}) {
        DevicePtr copy = device->Clone();
        // ASSERT ends the test on a null clone, so the dereferences below never see null.
        ASSERT_TRUE(copy) << device->GetUniqueId();
        const Core::Device& copied = *copy;
        const Core::Device& original = *device;
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_TRUE(copy->IsSameDevice(device)) << device->GetUniqueId();
        EXPECT_EQ(copy->GetAttributeText(ATTR_NAME_UNIQUE_ID), device->GetUniqueId());
        EXPECT_EQ(ChildCount(*copy), 0u);
    }
    // Each Clone call makes a fresh copy; these read fields reachable only through the concrete
    // classes.
    EXPECT_EQ(dynamic_cast<Expander&>(*expander->Clone()).GetDeviceAddress(), address);
    EXPECT_EQ(dynamic_cast<TapeDrive&>(*tape->Clone()).GetDeviceNumber(), 9);
    EXPECT_EQ(dynamic_cast<TapeDrive&>(*tape->Clone()).GetDeviceAddress(), address);
    // The phy number keeps its unsigned short type through the clone.
    EXPECT_TRUE(phy->Clone()->GetAttribute(ATTR_NAME_PHY_NUMBER).GetAny() ==
                Common::Any(static_cast<unsigned short>(6)));
}

TEST(ExpanderTapePortPhy, OperationsOnRemovedDevicesAnswerWithoutCrashing) {
    // The root is a test root rather than a controller, so the controller itself can be removed
    // from a parent below.
    DevicePtr root = velktest::TestRoot<OtherTag>::Create("r");
    DevicePtr controller = Attach(root, new velktest::TestDevice<ControllerTag>("X"));
    DevicePtr expander = Attach(controller, new Expander(DeviceAddress("20", "CISS:0000004001000000")));
    DevicePtr tape = Attach(controller, new TapeDrive(DeviceAddress("", "CISS:0000000007000000"), 7));
    DevicePtr port = Attach(controller, new Port("", 0));
    DevicePtr phy = Attach(expander, new Phy(3));
    // Ids are read while attached so the checks below can compare them with what the detached
    // devices report.
    const std::string expanderId = expander->GetUniqueId();
    const std::string tapeId = tape->GetUniqueId();
    const std::string phyId = phy->GetUniqueId();

    // Removing the controller detaches its whole subtree.
    controller->RemoveDevice(expander);
    root->RemoveDevice(controller);

    struct Case {
        const char* what;
        DevicePtr device;
        std::string id;
    };
    // Every device except the port is expected to keep the id it had while attached; the port
    // falls back to "xxx".
    const Case cases[] = {
        {"expander", expander, expanderId},
        {"phy of the removed expander", phy, phyId},
        {"tape drive", tape, tapeId},
        {"port without parent", port, "xxx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.device->GetUniqueId(), c.id) << c.what;
        // A Probe on each detached device must return an OperationReturn carrying that same id.
        Core::OperationReturn result = c.device->PerformOperation(Probe());
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), c.id) << c.what;
    }
}

// Visits each class of the enclosure and SAS side and names the class it saw.
class ClassProbe : public Core::DeviceOperation,
                   public Schema::VisitorStorageEnclosure,
                   public Schema::VisitorDriveCage,
                   public Schema::VisitorSEP,
                   public Schema::VisitorExpander,
                   public Schema::VisitorTapeDrive,
                   public Schema::VisitorPort,
                   public Schema::VisitorPhy,
                   public Schema::VisitorNonKorvexPhysicalDrive {
public:
    // The number passed to the base is not explained here; the name and kind below identify the
    // operation.
    ClassProbe() : Core::DeviceOperation(7) {}
    std::string GetName() const override { return "OPERATION_TEST_CLASS_PROBE"; }
    int GetKind() const override { return KIND_READ; }
    // The generic overload hands the device back to AcceptOperation, so the device's own class
    // chooses which typed overload runs.
    Core::OperationReturn visit(Core::Device& device) override { return device.AcceptOperation(*this); }
    Core::OperationReturn visit(Schema::StorageEnclosure&) override { return Seen("StorageEnclosure"); }
    Core::OperationReturn visit(Schema::DriveCage&) override { return Seen("DriveCage"); }
    Core::OperationReturn visit(Schema::SEP&) override { return Seen("SEP"); }
    Core::OperationReturn visit(Schema::Expander&) override { return Seen("Expander"); }
    Core::OperationReturn visit(Schema::TapeDrive&) override { return Seen("TapeDrive"); }
    Core::OperationReturn visit(Schema::Port&) override { return Seen("Port"); }
    Core::OperationReturn visit(Schema::Phy&) override { return Seen("Phy"); }
    Core::OperationReturn visit(Schema::NonKorvexPhysicalDrive&) override { return Seen("NonKorvexPhysicalDrive"); }

private:
    // Builds a success result with a TEST_VISITED_CLASS attribute naming the overload reached; the
    // dispatch test reads both.
    static Core::OperationReturn Seen(const char* name) {
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        result.AddAttribute(Attribute("TEST_VISITED_CLASS", name));
        return result;
    }
};

TEST(ExpanderTapePortPhy, EachClassDispatchesToItsOwnVisitorOnly) {
    const std::string address = DeviceAddress("20", "CISS:0000004001000000");
    struct Case {
        const char* name;
        DevicePtr device;
    };
    // Each class is built with minimal arguments; only its dynamic type matters for dispatch.
    const Case cases[] = {
        {"StorageEnclosure", DevicePtr(new Schema::StorageEnclosure(1, "", "K"))},
        {"DriveCage", DevicePtr(new Schema::DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({})))},
        {"SEP", DevicePtr(new Schema::SEP(address, 0, ""))},
        {"Expander", DevicePtr(new Expander(address))},
        {"TapeDrive", DevicePtr(new TapeDrive(address, 1))},
        {"Port", DevicePtr(new Port(address, 1))},
        {"Phy", DevicePtr(new Phy(1))},
        {"NonKorvexPhysicalDrive", DevicePtr(new Schema::NonKorvexPhysicalDrive(address, address))},
    };
    ClassProbe probe;
    for (const Case& c : cases) {
        // ClassProbe derives from every visitor below, so each device must reach the overload
        // naming its own class.
        Core::OperationReturn seen = c.device->AcceptOperation(probe);
        EXPECT_EQ(seen.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(seen.GetAttributeText("TEST_VISITED_CLASS"), c.name);

        // Probe has none of these visitor bases, so every class is expected to refuse it with
        // PERFORM_NOT_REACHABLE and never add the visited attribute.
        Core::OperationReturn refused = c.device->AcceptOperation(*Probe());
        EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE) << c.name;
        EXPECT_FALSE(refused.HasAttribute("TEST_VISITED_CLASS")) << c.name;
    }
}


using TapeDriveRoute = systemtest::ExampleMachine;

TEST_F(TapeDriveRoute, ScsiCommandsReachTheTapeAtItsOwnAddress) {
    namespace example = systemtest::example;
    // The tape sits on the example machine's RAID controller at node "\\.\Scsi1:" with its own
    // protocol address and number 2.
    TapeDrive tape(example::on("\\\\.\\Scsi1:", "0", "CISS:0000000000000201", example::kRaidController), 2);
    uint8_t reply[ReportStandardInquiry::kLength] = {};
    ReportStandardInquiry inquiry(reply);
    // The cast selects the tape's SCSIDevice interface, so the inquiry goes to the tape's own
    // address.
    ASSERT_TRUE(inquiry.Send(static_cast<SCSIDevice&>(tape)));
    // In a standard SCSI INQUIRY reply the product identification starts at byte 16; the first 11
    // bytes are compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 16), 11), "SIMTAPE LTO");
}

}  // namespace
