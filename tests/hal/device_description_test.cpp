/*
 * Checks how devices describe themselves: the one-line display name chosen by device type, the
 * multi-line print block of drives, controllers and ports, and the dump of a whole tree. Devices
 * come from the fixture's make, and their attributes are values stored on the storage API double
 * under the device's ID, so a name or print reflects whatever was set before it is read. A child's
 * name and print also reach up to the controller it was added to with addChild or addAssociate.
 */
#include <gtest/gtest.h>

#include <memory>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "hal_test_helpers.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;

namespace {

struct DescriptionFixture : haltest::TreeFixture {
    // Builds controller "C" with every attribute its name and print read, and a healthy status so
    // its print keeps the short form.
    DeviceBase* controller()
    {
        DeviceBase* ctrl = make<hal::FlashDevice::Ctrl>("C", api.CtrlAttrNameType);
        api.set("C", api.CtrlAttrMarketName, "Array Ctrl 8");
        api.set("C", api.CtrlAttrSlot, "3");
        api.set("C", api.CtrlAttrFirmware, "5.10");
        api.set("C", api.CtrlAttrFirmwareBuild, "12");
        api.set("C", api.CtrlAttrImmediate, "1");
        api.set("C", api.CtrlAttrDriverName, "brlctl");
        api.set("C", api.CtrlAttrDriverVersion, "106.2");
        api.set("C", api.CtrlAttrStatus, api.CtrlAttrStatusValueOk);
        return ctrl;
    }
};

}  // namespace

TEST_F(DescriptionFixture, DisplayNamesByType)
{
    struct Case {
        const std::string* type;
        std::vector<std::pair<const std::string*, std::string>> attributes;
        std::string name;
    };
    const Case cases[] = {
        {&api.ExpanderAttrNameType, {{&api.ExpanderAttrPort, "1I"}, {&api.ExpanderAttrBox, "2"}}, "Expander 1I:2"},
        {&api.SEPAttrNameType,
         {{&api.SEPAttrProduct, "Shelf"}, {&api.SEPAttrPort, "1E"}, {&api.SEPAttrBox, "1"}},
         "SEP Shelf (Port 1E : Box 1)"},
        {&api.EnclosureAttrNameType, {{&api.EnclosureAttrProduct, "Encl"}}, "Enclosure Encl"},
        {&api.PhysicalDriveAttrNameType,
         {{&api.PhysicalDriveAttrPort, "1I"}, {&api.PhysicalDriveAttrBox, "1"}, {&api.PhysicalDriveAttrBay, "4"}},
         "Drive 1I:1:4"},
        {&api.NonKorvexDriveAttrNameType, {{&api.PhysicalDriveAttrSerialNumber, "SN9"}}, "Drive SN9"},
        {&api.PhysicalDrive4knAttrNameType, {{&api.PhysicalDriveAttrBay, "2"}}, "4k Blocksize Drive ::2"},
        {&api.DriveCageAttrNameType,
         {{&api.DriveCageAttrBus, "0"}, {&api.DriveCageAttrPort, "2I"}},
         "Drive Cage 0 Attached to Port 2I"},
        {&api.HbaAttrNameType, {{&api.HbaAttrMarketName, "Host Adapter"}, {&api.HbaAttrSlot, "1"}},
         "Generic HBA Host Adapter in Slot 1"},
        {&api.HbaAttrAdapterTypeValueCsmi, {{&api.HbaAttrMarketName, "H"}, {&api.HbaAttrSlot, "2"}},
         "CSMI HBA H in Slot 2"},
        {&api.HbaAttrAdapterTypeValueNVMe, {{&api.HbaAttrMarketName, "N"}, {&api.HbaAttrSlot, "5"}},
         "NVME HBA N in Slot 5"},
        {&api.ArrayAttrNameType, {{&api.ArrayAttrName, "A"}}, "Array A"},
        {&api.LunAttrNameType, {{&api.LunAttrNumber, "1"}, {&api.LunAttrName, "boot"}}, "LUN 1 (boot)"},
        {&api.MirrorGroupAttrNameType, {{&api.MirrorGroupAttrNumber, "0"}}, "Mirror Group 0"},
        {&api.ParityGroupAttrNameType, {{&api.ParityGroupAttrNumber, "1"}}, "Parity Group 1"},
        {&api.PortAttrNameType, {{&api.PortAttrName, "1I"}}, "Port 1I"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DeviceBase> d(make("d", *c.type));
        for (const auto& [identifier, value] : c.attributes) {
            // Attributes are set after the device exists, so the name is computed when asked
            // rather than at creation.
            api.set("d", *identifier, value);
        }
        EXPECT_EQ(c.name, d->getDisplayName()) << *c.type;
    }

    // Unclassified: the type text in angle brackets, which is also its whole print.
    std::unique_ptr<DeviceBase> odd(make("o", "ODD\x01TYPE"));
    // Control characters in the type text become their decimal value in angle brackets, and the
    // whole text is bracketed.
    EXPECT_EQ("<ODD<1>TYPE>", odd->getDisplayName());
    EXPECT_EQ(odd->getDisplayName(), odd->print());
    // The tree root yields an empty name.
    EXPECT_EQ("", root.getDisplayName());

    // A drive names its host; a controller names only itself.
    DeviceBase* ctrl = root.addChild(controller());
    DeviceBase* drive = ctrl->addChild(make("D", api.PhysicalDriveAttrNameType));
    api.set("D", api.PhysicalDriveAttrSerialNumber, "SN1");
    // Only the serial is set here, so it names the drive; in DrivePrintBlock, where port, box and
    // bay are set, the location names it instead, and the host's name follows in parentheses.
    EXPECT_EQ("Drive SN1 (Array Ctrl 8 in Slot 3)", drive->getDisplayName());
    EXPECT_EQ("Array Ctrl 8 in Slot 3", ctrl->getDisplayName());
}

TEST(DeviceDescription, EscapeNonPrintable)
{
    std::string text = "a\x01\tb\n\x7f\x80\xff c";
    DeviceBase::escapeNonPrintable(text);
    // Printable characters, tab and newline stay; others become their value as a signed char in
    // angle brackets, so 0x80 reads <-128> and 0xFF reads <-1>.
    EXPECT_EQ("a<1>\tb\n<127><-128><-1> c", text);
}

TEST_F(DescriptionFixture, DrivePrintBlock)
{
    DeviceBase* ctrl = root.addChild(controller());
    DeviceBase* drive = ctrl->addChild(make<hal::FlashDevice::Disk>("D1", api.PhysicalDriveAttrNameType));
    const std::pair<const std::string*, std::string> attributes[] = {
        {&api.PhysicalDriveAttrPort, "1I"},
        {&api.PhysicalDriveAttrBox, "1"},
        {&api.PhysicalDriveAttrBay, "2"},
        {&api.PhysicalDriveAttrWWID, "5000C500"},
        {&api.PhysicalDriveAttrModel, "XQ DISK\x02"},
        {&api.PhysicalDriveAttrInterface, api.PhysicalDriveAttrInterfaceValueSAS},
        {&api.PhysicalDriveAttrType, api.PhysicalDriveAttrTypeValueData},
        {&api.PhysicalDriveAttrFirmware, "HPD4"},
        {&api.PhysicalDriveAttrVendor, api.PhysicalDriveAttrVendorValueXQ},
        {&api.PhysicalDriveAttrImmediate, "1"},
        {&api.PhysicalDriveAttrTFWDL, "1"},
        {&api.PhysicalDriveAttrSPCRev, "6"},
        {&api.PhysicalDriveAttrFastWrBufModes, "27"},
        {&api.PhysicalDriveAttrSuppWrBufModes, "x"},
        {&api.PhysicalDriveAttrSerialNumber, "SN1"},
        {&api.PhysicalDriveAttrStatus, api.PhysicalDriveAttrStatusValueOk},
    };
    for (const auto& [identifier, value] : attributes) {
        api.set("D1", *identifier, value);
    }
    // The model's 0x02 is escaped to <2>, FastWrBufModes "27" shows as hex 0x1b and the
    // non-numeric "x" as 0x0; unset attributes print empty, except Pending Firmware (N/A) and the
    // FFWDL half of FFWDL/TFWDL (0).
    const std::string expected = "Drive 1I:1:2 (Array Ctrl 8 in Slot 3)\n"
                                 "\tID:               D1\n"
                                 "\tWWID:             5000C500\n"
                                 "\tModel:            XQ DISK<2>\n"
                                 "\tType:             " + api.PhysicalDriveAttrInterfaceValueSAS + "\n"
                                 "\tDrive Type:       " + api.PhysicalDriveAttrTypeValueData + "\n"
                                 "\tFirmware:         HPD4\n"
                                 "\tPending Firmware: N/A\n"
                                 "\tVendor:           XQ\n"
                                 "\tImmediate:        1\n"
                                 "\tFFWDL/TFWDL:      0/1\n"
                                 "\tSPC Revision:     6\n"
                                 "\tActivateUcode:    \n"
                                 "\tPOA Support:      \n"
                                 "\tHRA Support:      \n"
                                 "\tDeviceBufSize:    \n"
                                 "\tFastWrBufModes:   0x1b\n"
                                 "\tSuppWrBufModes:   0x0\n"
                                 "\tSerial Number:    SN1\n"
                                 "\tStatus:           " + api.PhysicalDriveAttrStatusValueOk + "\n"
                                 "\tController:       Array Ctrl 8 in Slot 3\n"
                                 "\tCtrl Immediate:   1\n";
    EXPECT_EQ(expected, drive->print());

    // Without a host both controller lines read UNKNOWN.
    std::unique_ptr<DeviceBase> loose(make("D2", api.PhysicalDriveAttrNameType));
    const std::string text = loose->print();
    // Both controller lines come from the host, so a drive outside any tree prints UNKNOWN for
    // each.
    EXPECT_NE(std::string::npos, text.find("\tController:       UNKNOWN\n\tCtrl Immediate:   UNKNOWN\n"));
}

TEST_F(DescriptionFixture, ControllerPrintWithHealthyAndUnhealthyStatus)
{
    DeviceBase* ctrl = root.addChild(controller());
    // Firmware joins version and build with "b" (5.10b12), and the driver line joins name and
    // version with " v".
    const std::string head = "Array Ctrl 8 in Slot 3\n"
                             "\tID:                 C\n"
                             "\tFirmware:           5.10b12\n"
                             "\tCPLD Revision:           \n"
                             "\tImmediate:               1\n"
                             "\tController Mode:         \n"
                             "\tPending Controller Mode: \n"
                             "\tFlash Direct:            \n"
                             "\tZMR:                     \n"
                             "\tDriver:                  brlctl v106.2\n"
                             "\tSerial Number:           \n"
                             "\tSubsystem ID:            \n";
    // With the healthy status value the block ends after the Status line.
    EXPECT_EQ(head + "\tStatus:                  " + api.CtrlAttrStatusValueOk + "\n", ctrl->print());

    api.set("C", api.CtrlAttrStatus, "FAILED");
    api.set("C", api.CtrlAttrState, "S");
    // Any other status adds State and the two cache lines after it.
    EXPECT_EQ(head + "\tStatus:                  FAILED\n\tState:              S\n"
                     "\tCache Status:       \n\tCache State:        \n",
              ctrl->print());
}

TEST_F(DescriptionFixture, FlashLogIsAppendedToThePrint)
{
    hal::FlashDeviceBase* port = make("P", api.PortAttrNameType);
    std::unique_ptr<DeviceBase> owner(port);
    const std::string plain = port->print();
    // No Log section appears until something has been written.
    EXPECT_EQ("Port \n\tID:            P\n\tName:          \n\tBMIC ID:       \n\tMode:          \n\tPending Mode:  \n",
              plain);
    // A null string is refused with -1 and leaves the print unchanged.
    EXPECT_EQ(-1, port->write(static_cast<const char*>(nullptr)));
    EXPECT_EQ(plain, port->print());
    // The result is the number of bytes written, 4 here.
    EXPECT_EQ(4, port->write("a\nb\x01"));
    // A null buffer with a length writes nothing and returns 0.
    EXPECT_EQ(0, port->write(nullptr, 3));
    // The log follows under a Log heading, one indented line per written line; unlike the model
    // field, its 0x01 is printed raw rather than escaped.
    EXPECT_EQ(plain + "\tLog:\n\t  a\n\t  b\x01\n", port->print());
}

TEST_F(DescriptionFixture, PrintTreeIndentsByDepthWithAssociates)
{
    DeviceBase* ctrl = root.addChild(controller());
    DeviceBase* d1 = ctrl->addChild(make<hal::FlashDevice::Disk>("D1", api.PhysicalDriveAttrNameType));
    DeviceBase* d2 = ctrl->addChild(make<hal::FlashDevice::Disk>("D2", api.PhysicalDriveAttrNameType));
    DeviceBase* port = ctrl->addAssociate(make("P", api.PortAttrNameType));
    api.set("P", api.PortAttrName, "1I");

    auto indented = [](const DeviceBase* node, const std::string& indent) {
        // Trims the trailing newline, then puts the indent before every line of the node's print.
        return indent + replaceAll(trimRight(node->print()), "\n", "\n" + indent) + "\n";
    };
    // The dump opens with a newline and the root adds no text; the controller sits one tab deep
    // with its associates listed by display name between banner lines, and its children follow two
    // tabs deep in the order they were added.
    const std::string expected = "\n" + indented(ctrl, "\t") +
                                 "\t===== ASSOCIATES =====\n"
                                 "\t" + port->getDisplayName() + "\n"
                                 "\t=== END ASSOCIATES ===\n" +
                                 indented(d1, "\t\t") + indented(d2, "\t\t");
    std::string output = "old text";
    // printTree replaces the string's contents rather than appending, so the old text must vanish.
    root.printTree(output);
    EXPECT_EQ(expected, output);
    // An associate, like a child, names the controller it was added to.
    EXPECT_EQ("Port 1I (Array Ctrl 8 in Slot 3)", port->getDisplayName());
    // A drive with no location or serial gets an empty name part, leaving two spaces before the
    // host.
    EXPECT_NE(std::string::npos, output.find("\n\t\tDrive  (Array Ctrl 8 in Slot 3)\n\t\t\tID:               D1\n"));
}
