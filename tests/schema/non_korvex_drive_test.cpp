// Drives outside the controller product line: identity by their own text,
// and by their address when they offer none; refresh replaces every
// attribute; the id depends on no other device.

#include <gtest/gtest.h>

#include <string>

#include "schema/identity_cases.h"
#include "schema/raid_tree_support.h"
#include "system/example_machine.h"
#include "velk/commands/ATACommand.h"
#include "velk/commands/NVMECommand.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/TapeDrive.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace schematest;
using Schema::NonKorvexPhysicalDrive;

const char* const kAdapterBaseId = "PCI\\VEN_1000&DEV_0097\\3&1";

std::string DriveAddress(const std::string& protocolAddress, const std::string& baseId = kAdapterBaseId,
                         const std::string& deviceNumber = "") {
    return AddressOf({{Core::SysMod::FieldBaseId, baseId},
                      {Core::SysMod::FieldDeviceNumber, deviceNumber},
                      {Core::SysMod::FieldProtocol, "3"},
                      {Core::SysMod::FieldProtocolAddress, protocolAddress},
                      {Core::SysMod::FieldKind, "PHYSICAL_DRIVE"}});
}

DevicePtr Drive(const std::string& identity, const std::string& address) {
    auto* drive = new NonKorvexPhysicalDrive(address, address);
    drive->SetSerialNumber(identity);
    return DevicePtr(drive);
}

TEST(NonKorvexPhysicalDrive, PublishesItsTypeOnlyAndKeepsItsIdentityText) {
    NonKorvexPhysicalDrive drive(DriveAddress("CSMI:3:5000C50012345678"), "NVME address");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE);
    EXPECT_EQ(std::distance(drive.BeginAttributes(), drive.EndAttributes()), 1);
    EXPECT_EQ(drive.GetSerialNumber(), "");
    EXPECT_EQ(drive.GetDeviceAddress(), DriveAddress("CSMI:3:5000C50012345678"));
    drive.SetSerialNumber("WD-123 ");
    EXPECT_EQ(drive.GetSerialNumber(), "WD-123 ");
    drive.SetSerialNumber(drive.GetSerialNumber());
    EXPECT_EQ(drive.GetSerialNumber(), "WD-123 ");
}

TEST(NonKorvexPhysicalDrive, SameDeviceTests) {
    const std::string here = DriveAddress("CSMI:3:5000C50012345678");
    const std::string elsewhere = DriveAddress("CSMI:4:5000C50012345679");
    auto* tape = new Schema::TapeDrive(here, 0);
    tape->AddAttribute(Attribute(ATTR_NAME_SERIAL_NUMBER, "SN1"));
    ExpectSameDevice({
        {"one identity at two addresses", Drive("SN1", here), Drive("SN1", elsewhere), true},
        {"two identities at one address", Drive("SN1", here), Drive("SN2", here), false},
        {"identities differing in length only", Drive("SN1", here), Drive("SN1 ", here), false},
        {"an identity and none at one address", Drive("SN1", here), Drive("", here), false},
        {"no identity, one address", Drive("", here), Drive("", here), true},
        {"no identity, addresses differing outside base id and protocol address", Drive("", here),
         Drive("", DriveAddress("CSMI:3:5000C50012345678", kAdapterBaseId, "7")), true},
        {"no identity, two protocol addresses", Drive("", here), Drive("", elsewhere), false},
        {"no identity, two adapters", Drive("", here),
         Drive("", DriveAddress("CSMI:3:5000C50012345678", "PCI\\OTHER")), false},
        {"a device of another class", Drive("SN1", here), DevicePtr(tape), false},
    });
}

TEST(NonKorvexPhysicalDrive, UniqueIdIsTheIdentityOrTheAddressCrc) {
    struct Case {
        const char* what;
        std::string identity;
        std::string address;
        const char* id;
    };
    const Case cases[] = {
        {"identity", "SN1", DriveAddress("CSMI:3:5000C50012345678"), "NONQJPD:SN1"},
        {"no identity", "", DriveAddress("CSMI:3:5000C50012345678"), "NONQJPD::2767322863"},
        {"no identity elsewhere", "", DriveAddress("CSMI:4:5000C50012345679"), "NONQJPD::853066781"},
        {"no identity in an empty address", "", "", "NONQJPD::346195372"},
    };
    for (const Case& c : cases) {
        DevicePtr drive = Drive(c.identity, c.address);
        EXPECT_EQ(drive->GetUniqueId(), c.id) << c.what;
    }
}

TEST(NonKorvexPhysicalDrive, IdDependsOnNoOtherDevice) {
    DevicePtr adapter = Adapter::Create("5");
    DevicePtr controller = Controller::Create("X");
    DevicePtr enclosure = Attach(controller, new Other("e"));
    const std::string address = DriveAddress("CSMI:3:5000C50012345678");
    DevicePtr belowAdapter = Drive("SN1", address);
    EXPECT_TRUE(adapter->AddDevice(belowAdapter));
    EXPECT_EQ(belowAdapter->GetUniqueId(), "NONQJPD:SN1");

    DevicePtr drive = Drive("SN1", address);
    EXPECT_TRUE(enclosure->AddDevice(drive));
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_UNIQUE_ID), "NONQJPD:SN1");

    adapter->RemoveDevice(belowAdapter);
    EXPECT_EQ(belowAdapter->GetUniqueId(), "NONQJPD:SN1");
    Core::OperationReturn result = belowAdapter->PerformOperation(Probe());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "NONQJPD:SN1");
}

TEST(NonKorvexPhysicalDrive, DrivesWithoutIdentityStayApartAndARediscoveredOneMatchesItself) {
    DevicePtr adapter = Adapter::Create("5");
    DevicePtr first = Drive("", DriveAddress("CSMI:3:5000C50012345678"));
    DevicePtr second = Drive("", DriveAddress("CSMI:4:5000C50012345679"));
    EXPECT_TRUE(adapter->AddDevice(first));
    EXPECT_TRUE(adapter->AddDevice(second));
    EXPECT_EQ(ChildCount(*adapter), 2u);
    EXPECT_NE(first->GetUniqueId(), second->GetUniqueId());

    EXPECT_FALSE(adapter->AddDevice(Drive("", DriveAddress("CSMI:4:5000C50012345679"))));
    EXPECT_EQ(ChildCount(*adapter), 2u);
}

TEST(NonKorvexPhysicalDrive, OneIdentityBelowTwoAdaptersIsOneDeviceInTwoPlaces) {
    DevicePtr left = Adapter::Create("1");
    DevicePtr right = Adapter::Create("2");
    DevicePtr a = Drive("SN1", DriveAddress("CSMI:3:5000C50012345678"));
    DevicePtr b = Drive("SN1", DriveAddress("CSMI:0:5000C50012345678", "PCI\\OTHER"));
    EXPECT_TRUE(left->AddDevice(a));
    EXPECT_TRUE(right->AddDevice(b));
    EXPECT_TRUE(a->IsSameDevice(b));
    // A newcomer is matched only among its parent's children.
    EXPECT_EQ(ChildCount(*left), 1u);
    EXPECT_EQ(ChildCount(*right), 1u);
    EXPECT_TRUE(b->HasParent());
}

TEST(NonKorvexPhysicalDrive, RediscoveryLeavesExactlyTheTwinsAttributes) {
    DevicePtr adapter = Adapter::Create("5");
    const std::string address = DriveAddress("CSMI:3:5000C50012345678");
    DevicePtr drive = Drive("SN1", address);
    drive->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_REVISION, "A1"));
    drive->AddAttribute(Attribute(ATTR_NAME_DRIVE_MODEL, "old"));
    EXPECT_TRUE(adapter->AddDevice(drive));

    DevicePtr twin = Drive("SN1", DriveAddress("CSMI:7:5000C50012345678"));
    twin->AddAttribute(Attribute(ATTR_NAME_DRIVE_MODEL, "new"));
    EXPECT_FALSE(adapter->AddDevice(twin));

    ASSERT_EQ(ChildCount(*adapter), 1u);
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_DRIVE_MODEL), "new");
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_UNIQUE_ID), "NONQJPD:SN1");
    EXPECT_EQ(std::distance(drive->BeginAttributes(), drive->EndAttributes()), 3);
    // The address is not taken over.
    EXPECT_EQ(dynamic_cast<NonKorvexPhysicalDrive&>(*drive).GetDeviceAddress(), address);
}

TEST(NonKorvexPhysicalDrive, CloneKeepsIdentityAddressAndAttributes) {
    const std::string address = DriveAddress("CSMI:3:5000C50012345678");
    DevicePtr adapter = Adapter::Create("5");
    DevicePtr drive = Drive("", address);
    drive->AddAttribute(Attribute(ATTR_NAME_DRIVE_MODEL, "model"));
    EXPECT_TRUE(adapter->AddDevice(drive));

    DevicePtr copy = drive->Clone();
    auto* cloned = dynamic_cast<NonKorvexPhysicalDrive*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetSerialNumber(), "");
    EXPECT_EQ(cloned->GetDeviceAddress(), address);
    EXPECT_TRUE(cloned->IsSameDevice(drive));
    EXPECT_EQ(cloned->GetUniqueId(), drive->GetUniqueId());
    EXPECT_EQ(cloned->GetAttributeText(ATTR_NAME_DRIVE_MODEL), "model");
    EXPECT_FALSE(cloned->HasParent());
}


using NonKorvexDriveRoutes = systemtest::ExampleMachine;

std::string InquiryProduct(NonKorvexPhysicalDrive& drive) {
    uint8_t reply[ReportStandardInquiry::kLength] = {};
    ReportStandardInquiry inquiry(reply);
    EXPECT_TRUE(inquiry.Send(static_cast<SCSIDevice&>(drive)));
    return std::string(reinterpret_cast<char*>(reply + 16), 16);
}

TEST_F(NonKorvexDriveRoutes, ScsiAndAtaGoToTheDriveAddressNvmeToItsOwn) {
    namespace example = systemtest::example;
    NonKorvexPhysicalDrive disk(example::sasDisk(), example::nvmeDrive());
    EXPECT_EQ(InquiryProduct(disk), "SIMDISK 1200    ");
    NVMEIdentifyController identify;
    ASSERT_TRUE(identify.Send(static_cast<NVMEDevice&>(disk)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(identify.GetData()) + 24, 11), "SIMNVME 960");

    NonKorvexPhysicalDrive behindAdapter(example::hbaDisk(), example::hbaDisk());
    EXPECT_EQ(InquiryProduct(behindAdapter), "XQSIM0600       ");

    NonKorvexPhysicalDrive ata(example::ataDisk(), example::ataDisk());
    ATAIdentify ataIdentify;
    ASSERT_TRUE(ataIdentify.Send(static_cast<ATADevice&>(ata)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ataIdentify.GetData()) + 54, 14), "SIMATA HDD 2TB");
}

}  // namespace
