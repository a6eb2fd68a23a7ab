// The physical drive behind an array controller: what its constructor
// publishes, its identity, id and refresh, and the attribute texts made from
// the controller's identify data and code bytes.

#include <gtest/gtest.h>

#include <algorithm>

#include "drive_machine.h"
#include "support/reply_cut.h"
#include "raid_tree_support.h"
#include "velk/core/Conversions.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace schematest;
using Schema::PhysicalDrive;

const char* const kAddress = "drive-address";

DevicePtr Drive(int number, int type = 0) { return DevicePtr(new PhysicalDrive(kAddress, number, type)); }

PhysicalDrive& AsDrive(const DevicePtr& device) { return dynamic_cast<PhysicalDrive&>(*device); }

TEST(PhysicalDrive, DriveTypeCodesPublishTheirValueAndKeepTheCode)
{
    const struct {
        int code;
        const char* value;  // null: no drive type
    } cases[] = {
        {0, ATTR_VALUE_DRIVE_TYPE_DATA},
        {1, ATTR_VALUE_DRIVE_TYPE_SPARE},
        {2, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
        {3, ATTR_VALUE_DRIVE_TYPE_HBA_MODE},
        {4, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING},
        {5, ATTR_VALUE_DRIVE_TYPE_DATA},
        {6, ATTR_VALUE_DRIVE_TYPE_SPARE},
        {7, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID},
        {8, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        PhysicalDrive drive(kAddress, 0x0105, c.code);
        EXPECT_EQ(drive.GetDriveType(), c.code);
        EXPECT_EQ(drive.GetDeviceNumber(), 0x0105);
        EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "261");
        if (c.value == nullptr) {
            EXPECT_FALSE(drive.HasAttribute(ATTR_NAME_DRIVE_TYPE)) << c.code;
        } else {
            EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_DRIVE_TYPE), c.value) << c.code;
        }
        EXPECT_FALSE(drive.HasAttribute(ATTR_NAME_UNIQUE_ID));
    }
    // The number is kept in 16 bits.
    EXPECT_EQ(PhysicalDrive(kAddress, 0x10005, 0).GetDeviceNumber(), 5);
}

TEST(PhysicalDrive, UniqueIdNestsInTheControllerAboveAnyDeviceBetween)
{
    DevicePtr controller = Controller::Create("abc");
    DevicePtr drive = Attach(controller, Drive(0x0105));
    EXPECT_EQ(drive->GetUniqueId(), "AC:abc,PD:261");
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:abc,PD:261");

    DevicePtr cage = Attach(controller, new Other("cage"));
    DevicePtr caged = Attach(cage, Drive(7));
    EXPECT_EQ(caged->GetUniqueId(), "AC:abc,PD:7");

    DevicePtr adapter = Adapter::Create("9");
    EXPECT_EQ(Attach(adapter, Drive(3))->GetUniqueId(), "HBA:9,PD:3");
}

TEST(PhysicalDrive, DetachedDriveAnswersTheIdItLastCarried)
{
    DevicePtr never = Drive(4);
    EXPECT_EQ(never->GetUniqueId(), "") << "no parent, never attached";

    DevicePtr controller = Controller::Create("x");
    DevicePtr drive = Attach(controller, Drive(4));
    controller->RemoveDevice(drive);
    EXPECT_FALSE(drive->HasParent());
    EXPECT_EQ(drive->GetUniqueId(), "AC:x,PD:4");

    // The controller goes away while an operation still holds the drive.
    DevicePtr orphan;
    {
        DevicePtr gone = Controller::Create("y");
        orphan = Attach(gone, Drive(9));
    }
    EXPECT_EQ(orphan->GetUniqueId(), "AC:y,PD:9");
    Core::OperationReturn result = orphan->PerformOperation(Probe());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:y,PD:9");

    // Attached below a device with no controller above it.
    DevicePtr lone = velktest::TestRoot<OtherTag>::Create("o");
    EXPECT_EQ(Attach(lone, Drive(2))->GetUniqueId(), "");
}

TEST(PhysicalDrive, SameDeviceByNumberAmongOneControllersChildren)
{
    EXPECT_TRUE(Drive(5, 0)->IsSameDevice(Drive(5, 1)));
    EXPECT_FALSE(Drive(5)->IsSameDevice(Drive(6)));
    EXPECT_FALSE(Drive(5)->IsSameDevice(DevicePtr(new Other("5"))));
    EXPECT_FALSE(Drive(5)->IsSameDevice(DevicePtr()));

    // Equal numbers under two controllers are never compared.
    DevicePtr first = Controller::Create("1");
    DevicePtr second = Controller::Create("2");
    Attach(first, Drive(5));
    Attach(second, Drive(5));
    EXPECT_EQ(velktest::ChildKeys(*first).size(), 1u);
    EXPECT_EQ(velktest::ChildKeys(*second).size(), 1u);
}

TEST(PhysicalDrive, RefreshKeepsExactlyTheFreshAttributesAndTakesTheDriveType)
{
    DevicePtr controller = Controller::Create("r");
    DevicePtr drive = Attach(controller, Drive(12, 0));
    drive->AddAttribute(Attribute(ATTR_NAME_SERIAL_NUMBER, "first pass only"));

    DevicePtr twin = Drive(12, 6);
    EXPECT_FALSE(controller->AddDevice(twin)) << "matched, not added";
    ASSERT_EQ(velktest::ChildKeys(*controller).size(), 1u);
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ(AsDrive(drive).GetDriveType(), 6);
    EXPECT_EQ(AsDrive(drive).GetDeviceNumber(), 12);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_DRIVE_TYPE), ATTR_VALUE_DRIVE_TYPE_SPARE);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:r,PD:12");
}

TEST(PhysicalDrive, CloneCarriesAttributesAndFieldsButNoParent)
{
    DevicePtr controller = Controller::Create("c");
    DevicePtr drive = Attach(controller, Drive(300, 5));
    DevicePtr clone = drive->Clone();
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->HasParent());
    EXPECT_EQ(AsDrive(clone).GetDeviceNumber(), 300);
    EXPECT_EQ(AsDrive(clone).GetDriveType(), 5);
    EXPECT_EQ(clone->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:c,PD:300");
    EXPECT_EQ(dynamic_cast<ConcreteSCSIDevice&>(*clone).GetDeviceAddress(), kAddress);
    EXPECT_TRUE(clone->IsSameDevice(drive));
}

TEST(PhysicalDrive, OtherOperationsAreNotReachable)
{
    DevicePtr drive = Attach(Controller::Create("p"), Drive(1));
    EXPECT_EQ(drive->AcceptOperation(*Probe()).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

// ---------------------------------------------------------- identify texts

Common::copy_ptr<unsigned char> Identify(uint8_t code, bool ssdWord = false, bool ssdBit = false,
                                         uint32_t shingled = 0)
{
    auto data = Common::copy_ptr<unsigned char>::ZeroFilled(PhysicalDrive::kIdentifySize);
    data.bytes()[116] = ssdWord ? 1 : 0;
    data.bytes()[120] = code;
    data.bytes()[1222] = ssdBit ? 0x20 : 0;
    for (int i = 0; i < 4; ++i) data.bytes()[1932 + i] = static_cast<unsigned char>(shingled >> (8 * i));
    return data;
}

TEST(PhysicalDrive, InterfaceMediaAndProtocolTextsFromTheIdentifyData)
{
    const struct {
        uint8_t code;
        bool ssdWord, ssdBit;
        const char* interface;
        const char* media;
        const char* protocol;
    } cases[] = {
        {0, false, false, ATTR_VALUE_INTERFACE_PARALLEL, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {1, false, false, ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SATA},
        {1, false, true, ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_SATA},
        {2, false, false, ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SAS},
        {2, true, false, ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_SAS},
        {3, true, false, ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {3, false, false, ATTR_VALUE_INTERFACE_SATA_LOGICAL, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {4, false, true, ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {4, false, false, ATTR_VALUE_INTERFACE_SAS_LOGICAL, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {5, true, true, ATTR_VALUE_INTERFACE_EXPANDER, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {6, false, false, ATTR_VALUE_INTERFACE_SEP, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {7, false, false, ATTR_VALUE_INTERFACE_CONTROLLER, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {8, false, false, ATTR_VALUE_INTERFACE_SMP, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {9, false, false, ATTR_VALUE_INTERFACE_UNKNOWN, ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_NVME},
        {10, false, false, ATTR_VALUE_INTERFACE_UNKNOWN, ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {255, false, false, ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED, ATTR_VALUE_MEDIA_TYPE_OTHER,
         ATTR_VALUE_PROTOCOL_OTHER},
    };
    for (const auto& c : cases) {
        const auto data = Identify(c.code, c.ssdWord, c.ssdBit);
        EXPECT_EQ(PhysicalDrive::InterfaceText(data), c.interface) << int(c.code);
        EXPECT_EQ(PhysicalDrive::MediaTypeText(data), c.media) << int(c.code);
        EXPECT_EQ(PhysicalDrive::ProtocolText(data), c.protocol) << int(c.code);
    }
    // Only the value 1 of the 32-bit word marks a solid-state drive.
    auto word = Identify(2);
    word.bytes()[117] = 1;
    word.bytes()[116] = 1;
    EXPECT_EQ(PhysicalDrive::InterfaceText(word), ATTR_VALUE_INTERFACE_SAS);
}

TEST(PhysicalDrive, ShingledRecordingTakesTheFirstFlagSet)
{
    const struct {
        uint32_t flags;
        const char* text;
    } cases[] = {
        {0, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
        {1u << 11, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA},
        {1u << 12, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
        {1u << 13, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM},
        {(1u << 11) | (1u << 13), ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA},
        {(1u << 12) | (1u << 13), ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
        {0xFFFFC7FFu, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PhysicalDrive::SmrSupportText(Identify(2, false, false, c.flags)), c.text) << c.flags;
    }
}

TEST(PhysicalDrive, ShortOrEmptyIdentifyDataReadsAsZeros)
{
    const auto shortData = Common::copy_ptr<unsigned char>::FromBytes("\0", 1);
    EXPECT_EQ(PhysicalDrive::InterfaceText(shortData), ATTR_VALUE_INTERFACE_PARALLEL);
    EXPECT_EQ(PhysicalDrive::SmrSupportText(Common::copy_ptr<unsigned char>()),
              ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE);
    EXPECT_EQ(PhysicalDrive::MediaTypeText(Common::copy_ptr<unsigned char>()), ATTR_VALUE_MEDIA_TYPE_OTHER);
}

TEST(PhysicalDrive, LinkRateTextsShareTheCodesUnderTheirOwnPrefix)
{
    const struct {
        uint8_t code;
        const char* suffix;
    } cases[] = {
        {0, "UNKNOWN"},       {1, "PHY_DISABLED"}, {2, "NEGOTIATION_FAILED"}, {3, "SATA_SPIN_UP_HOLD"},
        {4, "UNKNOWN"},       {8, "1_5_GBPS"},     {9, "3_0_GBPS"},           {0x0A, "6_0_GBPS"},
        {0x0B, "12_0_GBPS"},  {0x0C, "UNKNOWN"},   {0xFF, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schema::MaximumLinkRateText(c.code), std::string("ATTR_VALUE_MAXIMUM_LINK_RATE_") + c.suffix);
        EXPECT_EQ(Schema::NegotiatedLinkRateText(c.code),
                  std::string("ATTR_VALUE_NEGOTIATED_LINK_RATE_") + c.suffix);
        EXPECT_EQ(Schema::NegotiatedPhysicalLinkRateText(c.code),
                  std::string("ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_") + c.suffix);
    }
    EXPECT_EQ(Schema::NegotiatedLinkRateText(0x0A), ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS);
}

TEST(PhysicalDrive, FailureReasonsCoverTheirCodesAndNothingElse)
{
    const struct {
        uint8_t code;
        const char* text;
    } named[] = {
        {0, ATTR_VALUE_LAST_FAILURE_REASON_NO_FAILURE},
        {1, ATTR_VALUE_LAST_FAILURE_REASON_INIT_REPLACEMENT_TOO_SMALL},
        {20, ATTR_VALUE_LAST_FAILURE_REASON_HOT_REMOVED},
        {43, ATTR_VALUE_LAST_FAILURE_REASON_WRITE_RETRIES_FAILED},
        {48, ATTR_VALUE_LAST_FAILURE_REASON_INVALID_TARGET_TSH},
        {56, ATTR_VALUE_LAST_FAILURE_REASON_PHY_RESET_FAILED},
        {64, ATTR_VALUE_LAST_FAILURE_REASON_ONLY_ONE_CTLR_CAN_SEE_DRIVE},
        {66, ATTR_VALUE_LAST_FAILURE_REASON_UNEXPECTED_REPLACEMENT},
        {0x80, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE},
        {0x83, ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE_COMPLETE},
    };
    for (const auto& c : named) EXPECT_EQ(PhysicalDrive::LastFailureReasonText(c.code), c.text) << int(c.code);

    int known = 0;
    for (int code = 0; code < 256; ++code) {
        const bool gap = (code >= 44 && code <= 47) || (code >= 57 && code <= 63) || (code >= 67 && code <= 0x7F) ||
                         code > 0x83;
        const std::string text = PhysicalDrive::LastFailureReasonText(static_cast<uint8_t>(code));
        EXPECT_EQ(text == ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN, gap) << code;
        if (!gap) ++known;
    }
    EXPECT_EQ(known, 60);
}

TEST(PhysicalDrive, ExternalArraySupportTexts)
{
    EXPECT_EQ(PhysicalDrive::ZmxSupportText(0), ATTR_VALUE_ZMX_SUPPORT_DRIVE_SUPPORTED);
    EXPECT_EQ(PhysicalDrive::ZmxSupportText(2), ATTR_VALUE_ZMX_SUPPORT_SATA_DRIVE_NOT_SUPPORTED);
    EXPECT_EQ(PhysicalDrive::ZmxSupportText(7), ATTR_VALUE_ZMX_SUPPORT_UNSUPPORTED_SMR_DRIVE);
    EXPECT_EQ(PhysicalDrive::ZmxSupportText(8), ATTR_VALUE_ZMX_SUPPORT_UNKNOWN);
}

}  // namespace

// ------------------------------------------ identify through the controller

namespace {

using namespace schematest;
using Schema::PhysicalDrive;

class PhysicalDriveIdentify : public DriveMachine {};

sim::CissDriveReport Report(void (*set)(sim::CissDriveReport&))
{
    sim::CissDriveReport report;
    set(report);
    return report;
}

TEST_F(PhysicalDriveIdentify, TextsOfSimulatedDrivesComeFromTheControllersReply)
{
    const struct {
        sim::CissDeviceType type;
        sim::CissDriveReport report;
        const char* interface;
        const char* media;
        const char* protocol;
        const char* smr;
    } cases[] = {
        {sim::CissDeviceType::SasDrive, {}, ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD,
         ATTR_VALUE_PROTOCOL_SAS, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
        {sim::CissDeviceType::SataDrive, Report([](sim::CissDriveReport& r) { r.solidState = true; }), ATTR_VALUE_INTERFACE_SATA_SSD,
         ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
        {sim::CissDeviceType::SataDrive, Report([](sim::CissDriveReport& r) { r.shingledFlags = 1u << 12; }), ATTR_VALUE_INTERFACE_SATA,
         ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SATA, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
        {sim::CissDeviceType::SasDrive, Report([](sim::CissDriveReport& r) { r.interfaceCode = 9; }), ATTR_VALUE_INTERFACE_UNKNOWN,
         ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_NVME, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
    };
    uint16_t number = 0x0105;
    for (const auto& c : cases) {
        sim::ata::Identity ata;
        ata.model = "SIMDISK";
        std::shared_ptr<sim::scsi::LogicalUnit> device;
        if (c.type == sim::CissDeviceType::SataDrive) {
            device = std::make_shared<sim::SatDisk>("sata", disk(), ata);
        } else {
            device = std::make_shared<sim::ScsiDisk>("sas", disk());
        }
        addDrive(number, c.type, device, c.report);
        auto identify = Common::copy_ptr<unsigned char>::ZeroFilled(16);
        Core::OperationReturn result = PhysicalDrive::ReadIdentifyPhysicalDrive(
            root_, dynamic_cast<BMICDevice&>(*root_), number, identify);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        ASSERT_EQ(identify.byte_size(), PhysicalDrive::kIdentifySize);
        EXPECT_EQ(Common::FieldToString(reinterpret_cast<const char*>(identify.bytes()) + 20, 7), "SIMDISK");
        EXPECT_EQ(PhysicalDrive::InterfaceText(identify), c.interface) << number;
        EXPECT_EQ(PhysicalDrive::MediaTypeText(identify), c.media) << number;
        EXPECT_EQ(PhysicalDrive::ProtocolText(identify), c.protocol) << number;
        EXPECT_EQ(PhysicalDrive::SmrSupportText(identify), c.smr) << number;
        ++number;
    }
}

// An identify refused or cut short hands nothing on: the caller's buffer
// holds 2560 zeros, never the bytes a cut reply moved (its serial number at
// 52, its block length at 2, its reserved area at 130 and 138).
TEST_F(PhysicalDriveIdentify, AFailedIdentifyCarriesItsStatusAndLeavesZeros)
{
    addDrive(4, sim::CissDeviceType::SasDrive, std::make_shared<sim::ScsiDisk>("sas", disk()));
    const struct {
        const char* what;
        uint16_t number;
        uint32_t cut;  // bytes off the 2560 of drive 4's reply
    } cases[] = {
        {"no such drive: the controller refuses the command block", 5, 0},
        {"1 byte short", 4, 1},
        {"3 bytes short", 4, 3},
        {"cut after the reserved area's place", 4, 2560 - 146},
        {"cut inside the serial number", 4, 2560 - 60},
        {"the first 4 bytes only", 4, 2560 - 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::faults().clear();
        if (c.cut != 0) {
            testsupport::CutReply("", "BMIC READ 0x15", 0, c.cut);
        }
        plat::test::requestLog().clear();
        auto identify = Common::copy_ptr<unsigned char>::FromBytes("stale", 5);
        Core::OperationReturn result =
            PhysicalDrive::ReadIdentifyPhysicalDrive(root_, dynamic_cast<BMICDevice&>(*root_), c.number, identify);
        const auto log = plat::test::requestLog().entries();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].dataIn.length, c.cut == 0 ? 0u : 2560 - c.cut) << "the cut the fault made";
        EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_TRUE(result.HasAttribute(ATTR_NAME_STATUS));
        ASSERT_EQ(identify.byte_size(), PhysicalDrive::kIdentifySize);
        EXPECT_TRUE(std::all_of(identify.bytes(), identify.bytes() + identify.byte_size(),
                                [](unsigned char b) { return b == 0; }));
    }
    sim::faults().clear();
}

}  // namespace
