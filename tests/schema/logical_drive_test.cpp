// Logical drives: identity and unique id below their controller (detached
// drives included), the status and RAID level texts, the block counts of a
// configuration reply, the multi-valued state and the split-mirror test.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "raid_tree_support.h"
#include "system/cached_controller.h"
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/core/Conversions.h"
#include "velk/schema/Array.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/Visitors.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;

// Tests LogicalDrive: its type and drive number attributes, identity by drive number, ids nested
// in the controller's id through an array, what a detached drive answers, visitor dispatch and
// cloning. StatusText and RaidLevelText are checked against code tables. GetBlockCounts is checked
// on 32-bit and 64-bit reply fields, gated by the controller's over-2TiB attribute. AddState and
// IsSplitMirrorPartner are checked against attribute sets built by the SplitMirror fixture.
// LogicalDriveOnController runs the same readers end to end against a simulated controller and
// checks that commands leave through the controller's node.
const std::string kAddress = "CISS:0700004000000000";

// Unchecked static_cast: callers must pass a device that really is a LogicalDrive.
LogicalDrive& AsDrive(const DevicePtr& device) { return static_cast<LogicalDrive&>(*device); }

// The logical-drive map always holds drive 7, whatever drive a test attaches later, and every map
// except the data drives is empty.
DevicePtr NewArray(uint16_t number, std::initializer_list<size_t> dataDrives) {
    return DevicePtr(new Schema::Array(number, MapOf<LogicalDriveMap>({7}), MapOf<PhysicalDriveMap>(dataDrives),
                                       MapOf<PhysicalDriveMap>({}), MapOf<PhysicalDriveMap>({}),
                                       MapOf<PhysicalDriveMap>({}), MapOf<PhysicalDriveMap>({}),
                                       Schema::Array::EntryList(), 0, 0));
}

// Simulated controller 'ctrl0' (64 logical, 256 physical drives) with logical
// drive 1, and the tree of its controller, array 0 and logical drive 1.
class LogicalDriveOnController : public ::testing::Test {
protected:
    // The machine is reset and the simulated storage built first, and the command cache is turned
    // off, so each command reaches the simulator and shows up in the request count checked later.
    void SetUp() override {
        using namespace systemtest::cached;
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        controller = std::make_shared<sim::CissController>("ctrl0", sim::CissControllerSettings());
        // The simulated logical drive 1 is backed by a disk whose inquiry text is "LOGICAL VOLUME
        // 1", read back in the inquiry test.
        controller->addLogical(1, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                               std::make_shared<sim::ScsiDisk>("volume1", disk("LOGICAL VOLUME 1")));
        controller->setMembers(1, {{0, 1}, {}, {}, {}, std::nullopt});
        sim::attachDriver(adapter, controller);
        storage->addObject("\\\\.\\Scsi1:", adapter);
        Core::SysMod::SetCommandCacheEnabled(false);

        root = (new Schema::ModRoot())->GetSharedThis();
        arrayController = Attach(root, new Schema::ArrayController(device(kController), 64, 256, "SIMCTRL"));
        // The drive maps take their sizes from the controller's BMIC limits, so they are built
        // only after the controller exists.
        BMICDevice& limits = dynamic_cast<BMICDevice&>(*arrayController);
        PhysicalDriveMap none(limits);
        LogicalDriveMap logical(limits);
        // Array 0 holds only logical drive 1 and no physical drives.
        logical.SetBit(1);
        DevicePtr array = Attach(arrayController, new Schema::Array(0, logical, none, none, none, none, none,
                                                                    Schema::Array::EntryList(), 0, 0));
        drive = Attach(array, new LogicalDrive(1, device(kLogical1)));
    }
    // Resetting again keeps simulator state from reaching the next test.
    void TearDown() override { plat::test::resetMachine(); }

    std::shared_ptr<sim::CissController> controller;
    DevicePtr root;
    DevicePtr arrayController;
    DevicePtr drive;
};

// A layout of the status and geometry fields these cases vary.
sim::CissLogicalDriveLayout Layout(uint8_t status, bool erasing, uint8_t faultTolerance, uint8_t parityMode,
                                   uint16_t faultToleranceDrives, uint64_t dataOffset, uint64_t blocksPerDrive) {
    // Starts from a default layout; only these seven fields vary between cases.
    sim::CissLogicalDriveLayout layout;
    layout.status = status;
    layout.erasing = erasing;
    layout.faultTolerance = faultTolerance;
    layout.parityDistributionMode = parityMode;
    layout.faultToleranceDrives = faultToleranceDrives;
    layout.dataOffset = dataOffset;
    layout.blocksPerDrive = blocksPerDrive;
    return layout;
}

TEST_F(LogicalDriveOnController, RepliesReadThroughTheDrivesRoutesGiveItsTexts) {
    struct Case {
        sim::CissLogicalDriveLayout layout;
        bool wideDrives;
        const char* status;
        const char* raid;
        uint64_t offset;
        uint64_t blocks;
    };
    // 2^33, beyond what a 32-bit field holds.
    const uint64_t huge = 0x2'0000'0000ull;
    // Code 0 with the erase flag reads as erase in progress. Where over-2TiB support is on, 64-bit
    // values pass through. Where it is off, the 2^33 values come back saturated at 0xFFFFFFFF.
    // Status 40 gives unknown, and fault tolerance 6 with parity mode 1 gives an empty RAID text.
    const Case cases[] = {
        {Layout(0, false, 0, 0, 0, 2048, 1000000), false, ATTR_VALUE_STATUS_OK, ATTR_VALUE_RAID_0, 2048, 1000000},
        {Layout(0, true, 3, 2, 0, 0, 1000), false, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_RAID_5, 0, 1000},
        {Layout(5, true, 2, 0, 1, 32, huge), true, ATTR_VALUE_STATUS_RECOVERING, ATTR_VALUE_RAID_1, 32, huge},
        {Layout(3, false, 6, 2, 3, huge, huge), false, ATTR_VALUE_STATUS_INTERIM_RECOVERY, ATTR_VALUE_RAID_10TRX,
         0xFFFFFFFFull, 0xFFFFFFFFull},
        {Layout(40, false, 6, 1, 3, 0, 0), false, ATTR_VALUE_STATUS_UNKNOWN, "", 0, 0},
    };
    for (const Case& c : cases) {
        controller->setLayout(1, c.layout);
        // AddAttribute replaces the previous case's value; any text other than the TRUE constant
        // counts as unsupported.
        arrayController->AddAttribute(Attribute(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                                c.wideDrives ? ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE
                                                             : "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_FALSE"));
        LogicalDrive& logicalDrive = AsDrive(drive);
        // Commands run through the drive's BMIC interface, which forwards them via the controller
        // above.
        BMICDevice& route = logicalDrive;

        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(logicalDrive.GetDriveNumber());
        ASSERT_TRUE(status.Execute(route));
        EXPECT_EQ(LogicalDrive::StatusText(*status.GetBuffer()), c.status);

        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(logicalDrive.GetDriveNumber());
        ASSERT_TRUE(configuration.Execute(route));
        const _LOGICAL_DRIVE_CONFIG& reply = *configuration.GetBuffer();
        uint16_t w = 0;
        // The 16-bit field at bytes 14 and 15 is copied out in host byte order to avoid an
        // unaligned read.
        std::memcpy(&w, reply.bytes + 14, sizeof w);
        EXPECT_EQ(LogicalDrive::RaidLevelText(reply.bytes[12], reply.bytes[6], w), c.raid);
        uint64_t offset = 0;
        uint64_t blocks = 0;
        // GetBlockCounts reads the over-2TiB attribute from the controller above, set by this
        // loop.
        logicalDrive.GetBlockCounts(reply, offset, blocks);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(blocks, c.blocks);
    }

    // Every logical-drive read left through the controller's node, naming logical drive 1.
    size_t reads = 0;
    for (const sim::RequestRecord& record : systemtest::requests()) {
        // Only requests with a CDB of at least 10 bytes and this opcode count as logical-drive
        // reads.
        if (record.cdb.size() < 10 || record.cdb[0] != 0x26) continue;
        ++reads;
        EXPECT_EQ(record.object, "\\\\.\\Scsi1:");
        EXPECT_EQ(record.cdb[1], 1);
        EXPECT_EQ(record.cdb[9], 0);
    }
    // Each of the five cases sends a status and a configuration read, so at least ten are
    // expected.
    EXPECT_GE(reads, 10u);
}

TEST_F(LogicalDriveOnController, ScsiCommandsGoToTheLogicalDrivesOwnAddress) {
    uint8_t inquiry[ReportStandardInquiry::kLength] = {};
    ReportStandardInquiry read(inquiry);
    ASSERT_TRUE(read.Execute(static_cast<SCSIDevice&>(AsDrive(drive))));
    // Product identification bytes 16 to 31 come from the disk that backs logical drive 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry) + 16, 16), "LOGICAL VOLUME 1");

    // A detached drive still has its own address, but no controller to forward to.
    drive->GetParent()->RemoveDevice(drive);
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(1);
    // Execute returns false on the detached drive rather than failing in some other way.
    EXPECT_FALSE(status.Execute(static_cast<BMICDevice&>(AsDrive(drive))));
}

// An operation that visits logical drives and reports the drive number it saw.
class DriveNumberRead : public velktest::TestOperation, public Schema::VisitorLogicalDrive {
public:
    DriveNumberRead() : TestOperation("OPERATION_TEST_DRIVE_NUMBER", KIND_READ, 7) {}
    using TestOperation::visit;
    Core::OperationReturn visit(LogicalDrive& drive) override {
        Core::OperationReturn result;
        result.AddAttribute(Attribute("SEEN", Common::UShortToString(drive.GetDriveNumber())));
        return result;
    }
};

TEST(LogicalDrive, PublishesTypeAndNumberAndIsKnownByItsNumber) {
    DevicePtr drive(new LogicalDrive(7, kAddress));
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_DRIVE_NUMBER), "7");
    // A drive that has never been attached carries no unique id attribute.
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(AsDrive(drive).GetDriveNumber(), 7);
    EXPECT_EQ(static_cast<ConcreteSCSIDevice&>(AsDrive(drive)).GetDeviceAddress(), kAddress);

    // Only the drive number counts: another address with number 7 still matches.
    EXPECT_TRUE(drive->IsSameDevice(DevicePtr(new LogicalDrive(7, "CISS:elsewhere"))));
    EXPECT_FALSE(drive->IsSameDevice(DevicePtr(new LogicalDrive(8, kAddress))));
    DevicePtr impostor(new Other("7"));
    impostor->AddAttribute(Attribute(ATTR_NAME_DRIVE_NUMBER, "7"));
    // An Other device with a matching drive-number attribute still differs, so the device type
    // takes part in the comparison.
    EXPECT_FALSE(drive->IsSameDevice(impostor));

    DevicePtr numberless(new LogicalDrive(0, kAddress));
    numberless->RemoveAttribute(ATTR_NAME_DRIVE_NUMBER);
    // With its number attribute removed, the drive is expected to report 0.
    EXPECT_EQ(AsDrive(numberless).GetDriveNumber(), 0);
}

TEST(LogicalDrive, UniqueIdNestsInTheControllersWhateverTheArray) {
    DevicePtr controller = Controller::Create("5001");
    DevicePtr array = Attach(controller, NewArray(3, {0, 1}));
    DevicePtr drive = Attach(array, new LogicalDrive(7, kAddress));
    // The drive's id hangs off the controller's id directly and skips the array's "A:3".
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:5001,A:3");
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:5001,LD:7");

    // Re-discovery refreshes attributes in place: nothing is cleared.
    drive->AddAttribute(Attribute(ATTR_NAME_RAID, ATTR_VALUE_RAID_5));
    // The same number means the same drive, so the new one is refused and the attached drive keeps
    // its old address.
    EXPECT_FALSE(array->AddDevice(DevicePtr(new LogicalDrive(7, "CISS:new address"))));
    EXPECT_EQ(velktest::ChildKeys(*array).size(), 1u);
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_RAID), ATTR_VALUE_RAID_5);
    EXPECT_EQ(static_cast<ConcreteSCSIDevice&>(AsDrive(drive)).GetDeviceAddress(), kAddress);
}

TEST(LogicalDrive, DetachedDriveAnswersItsLastIdWithoutCrashing) {
    DevicePtr controller = Controller::Create("5001");
    DevicePtr array = Attach(controller, NewArray(0, {0}));
    DevicePtr drive = Attach(array, new LogicalDrive(2, kAddress));

    // Removing the array detaches the drive below it, and each keeps its last id.
    controller->RemoveDevice(array);
    ASSERT_FALSE(drive->HasParent());
    EXPECT_EQ(drive->GetUniqueId(), "AC:5001,LD:2");
    EXPECT_EQ(array->GetUniqueId(), "AC:5001,A:0");
    Core::OperationReturn result = drive->PerformOperation(Probe());
    // A detached drive reports DEVICE_DELETED but still names its id.
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:5001,LD:2");

    // One that never carried an id answers an empty one.
    EXPECT_EQ(LogicalDrive(4, kAddress).GetUniqueId(), "");
}

TEST(LogicalDrive, DispatchesOnlyToLogicalDriveVisitors) {
    LogicalDrive drive(12, kAddress);
    DriveNumberRead read;
    EXPECT_EQ(drive.AcceptOperation(read).GetAttributeText("SEEN"), "12");
    // Probe has no logical-drive visitor base, so the drive refuses it.
    EXPECT_EQ(drive.AcceptOperation(*Probe()).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

TEST(LogicalDrive, CloneCarriesAttributesAndBothAddresses) {
    DevicePtr controller = Controller::Create("1");
    DevicePtr array = Attach(controller, NewArray(0, {0}));
    DevicePtr drive = Attach(array, new LogicalDrive(9, kAddress));
    // The child exists only to show that the clone below comes without children.
    Attach(drive, new Other("child"));
    DevicePtr copy = drive->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:1,LD:9");
    EXPECT_EQ(copy->BeginChildren(), copy->EndChildren());
    EXPECT_FALSE(copy->HasParent());
    EXPECT_EQ(static_cast<ConcreteSCSIDevice&>(AsDrive(copy)).GetDeviceAddress(), kAddress);
}

TEST(LogicalDrive, StatusTextOfEveryCode) {
    const std::vector<std::string> texts = {
        ATTR_VALUE_STATUS_OK,
        ATTR_VALUE_STATUS_FAILED,
        ATTR_VALUE_STATUS_NOT_CONFIGURED,
        ATTR_VALUE_STATUS_INTERIM_RECOVERY,
        ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
        ATTR_VALUE_STATUS_RECOVERING,
        ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED,
        ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED,
        ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING,
        ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED,
        ATTR_VALUE_STATUS_EXPANDING,
        ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
        ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,
        ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT,
        ATTR_VALUE_STATUS_EJECTED,
        ATTR_VALUE_STATUS_ERASE_IN_PROGRESS,
        ATTR_VALUE_STATUS_UNKNOWN,
        ATTR_VALUE_STATUS_UNKNOWN,
        ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
        ATTR_VALUE_STATUS_RPI_QUEUED,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY,
        ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE,
        ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF,
        ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
        ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER,
    };
    _LOGICAL_DRIVE_STATUS reply{};
    // Only byte 0 changes, and byte 538 stays zero, so the erase rule never applies. Codes 16 and
    // 17 and every code from 28 up are expected to read as unknown.
    for (unsigned code = 0; code < 256; ++code) {
        reply.bytes[0] = static_cast<unsigned char>(code);
        const std::string expected = code < texts.size() ? texts[code] : std::string(ATTR_VALUE_STATUS_UNKNOWN);
        EXPECT_EQ(LogicalDrive::StatusText(reply), expected) << "code " << code;
    }
}

TEST(LogicalDrive, EraseBitTurnsOnlyAnOkDriveIntoErasing) {
    struct Case {
        uint8_t code;
        uint8_t byte538;
        const char* text;
    };
    // Byte 538's top bit (0x80) turns only code 0 into erase in progress; 0x7F, which lacks that
    // bit, stays OK, and other codes ignore the byte.
    const Case cases[] = {
        {0, 0x80, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
        {0, 0xFF, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
        {0, 0x7F, ATTR_VALUE_STATUS_OK},
        {1, 0x80, ATTR_VALUE_STATUS_FAILED},
        {5, 0x80, ATTR_VALUE_STATUS_RECOVERING},
        {200, 0x80, ATTR_VALUE_STATUS_UNKNOWN},
    };
    for (const Case& c : cases) {
        _LOGICAL_DRIVE_STATUS reply{};
        reply.bytes[0] = c.code;
        reply.bytes[538] = c.byte538;
        EXPECT_EQ(LogicalDrive::StatusText(reply), c.text) << int(c.code) << " / " << int(c.byte538);
    }
}

TEST(LogicalDrive, RaidLevelTexts) {
    struct Case {
        uint8_t faultTolerance;
        uint8_t g;
        uint16_t w;
        std::string text;
    };
    // Fault tolerance 2 gives RAID 1 only when w is 1, otherwise RAID 10. For 3 and 5, g picks
    // 5/50 and 6/60. For 6, g 2 with w 0 or 2 gives 1 TRX, w 3 or 0xFFFF gives 10 TRX, and g 1
    // gives empty. Values 7 and 255 give empty.
    const Case cases[] = {
        {0, 0, 0, ATTR_VALUE_RAID_0},      {1, 9, 9, ATTR_VALUE_RAID_4},       {2, 0, 1, ATTR_VALUE_RAID_1},
        {2, 0, 0, ATTR_VALUE_RAID_10},     {2, 0, 2, ATTR_VALUE_RAID_10},      {3, 2, 0, ATTR_VALUE_RAID_5},
        {3, 3, 0, ATTR_VALUE_RAID_50},     {4, 0, 0, ATTR_VALUE_RAID_51},      {5, 2, 0, ATTR_VALUE_RAID_6},
        {5, 4, 0, ATTR_VALUE_RAID_60},     {6, 2, 2, ATTR_VALUE_RAID_1TRX},    {6, 2, 0, ATTR_VALUE_RAID_1TRX},
        {6, 2, 3, ATTR_VALUE_RAID_10TRX},  {6, 2, 0xFFFF, ATTR_VALUE_RAID_10TRX}, {6, 1, 2, ""},
        {7, 2, 1, ""},                     {255, 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogicalDrive::RaidLevelText(c.faultTolerance, c.g, c.w), c.text)
            << int(c.faultTolerance) << " g " << int(c.g) << " w " << c.w;
    }
}

// A configuration reply with the 32-bit and 64-bit offset and block fields.
_LOGICAL_DRIVE_CONFIG Configuration(uint32_t offset, uint32_t blocks, uint64_t wideOffset, uint64_t wideBlocks) {
    // The 32-bit offset and block fields sit at bytes 66 and 78, the 64-bit ones at 234 and 242,
    // all in host byte order.
    _LOGICAL_DRIVE_CONFIG reply{};
    std::memcpy(reply.bytes + 66, &offset, sizeof offset);
    std::memcpy(reply.bytes + 78, &blocks, sizeof blocks);
    std::memcpy(reply.bytes + 234, &wideOffset, sizeof wideOffset);
    std::memcpy(reply.bytes + 242, &wideBlocks, sizeof wideBlocks);
    return reply;
}

TEST(LogicalDrive, BlockCountsTakeTheWideFieldsOnlyWhereTheControllerSupportsThem) {
    struct Case {
        bool wideDrives;
        uint32_t offset;
        uint32_t blocks;
        uint64_t expectedOffset;
        uint64_t expectedBlocks;
    };
    const uint64_t wideOffset = 0x1'0000'0000ull + 2048;
    const uint64_t wideBlocks = 0x3'0000'0001ull;
    // A wide field replaces its narrow one only when support is on and the narrow value is
    // 0xFFFFFFFF, so 0xFFFFFFFE stays narrow. Without support 0xFFFFFFFF is kept as it is.
    const Case cases[] = {
        {false, 0xFFFFFFFF, 0xFFFFFFFF, 4294967295ull, 4294967295ull},
        {true, 0xFFFFFFFF, 0xFFFFFFFE, wideOffset, 0xFFFFFFFEull},
        {true, 2048, 0xFFFFFFFF, 2048, wideBlocks},
        {true, 0xFFFFFFFF, 0xFFFFFFFF, wideOffset, wideBlocks},
        {true, 32, 1000, 32, 1000},
    };
    for (const Case& c : cases) {
        DevicePtr controller = Controller::Create("1");
        if (c.wideDrives) {
            controller->AddAttribute(Attribute(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                               ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE));
        }
        DevicePtr array = Attach(controller, NewArray(0, {0}));
        DevicePtr drive = Attach(array, new LogicalDrive(0, kAddress));
        // Both outputs start at 1, so a result that is never written would show up as a mismatch.
        uint64_t offset = 1;
        uint64_t blocks = 1;
        AsDrive(drive).GetBlockCounts(Configuration(c.offset, c.blocks, wideOffset, wideBlocks), offset, blocks);
        EXPECT_EQ(offset, c.expectedOffset) << c.wideDrives << " " << c.offset;
        EXPECT_EQ(blocks, c.expectedBlocks) << c.wideDrives << " " << c.blocks;
    }
}

TEST(LogicalDrive, BlockCountsOfADriveWithoutControllerStayNarrow) {
    DevicePtr controller = Controller::Create("1");
    controller->AddAttribute(Attribute(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                       "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_FALSE"));
    DevicePtr array = Attach(controller, NewArray(0, {0}));
    DevicePtr drive = Attach(array, new LogicalDrive(0, kAddress));
    uint64_t offset = 0;
    uint64_t blocks = 0;
    // The wide fields 1 and 2 are ignored because the controller's attribute is not the TRUE
    // value.
    AsDrive(drive).GetBlockCounts(Configuration(0xFFFFFFFF, 0xFFFFFFFF, 1, 2), offset, blocks);
    EXPECT_EQ(offset, 0xFFFFFFFFull);
    EXPECT_EQ(blocks, 0xFFFFFFFFull);

    LogicalDrive loose(0, kAddress);
    // A drive with no parent has no controller to consult and keeps the 32-bit values.
    loose.GetBlockCounts(Configuration(0xFFFFFFFF, 5, 1, 2), offset, blocks);
    EXPECT_EQ(offset, 0xFFFFFFFFull);
    EXPECT_EQ(blocks, 5u);
}

std::vector<std::string> States(Core::Device& drive) {
    std::vector<std::string> states;
    // The state attribute is a list; each entry is read back as text in stored order.
    const Common::list<Core::AttributeValue> values = drive.GetAttribute(ATTR_NAME_STATE).ToList();
    for (auto it = values.begin(); it != values.end(); ++it) states.push_back(it->ToString());
    return states;
}

TEST(LogicalDrive, AddStateAppendsInCallOrderKeepingRepeats) {
    LogicalDrive drive(0, kAddress);
    EXPECT_FALSE(drive.HasAttribute(ATTR_NAME_STATE));
    drive.AddState("FIRST");
    EXPECT_EQ(States(drive), std::vector<std::string>({"FIRST"}));
    drive.AddState("SECOND");
    drive.AddState("FIRST");
    // A repeated state is appended again, not merged with the earlier one.
    EXPECT_EQ(States(drive), std::vector<std::string>({"FIRST", "SECOND", "FIRST"}));
}

// Two logical drives that form a split mirror set unless a case changes them.
class SplitMirror : public ::testing::Test {
protected:
    void SetUp() override {
        // Both drives share RAID 0, 1000 blocks, stripe, sectors, accelerator and data offset, and
        // each names the other's signature, the baseline every case below changes.
        controller = Controller::Create("1");
        DevicePtr array = Attach(controller, NewArray(0, {0, 1}));
        one = Attach(array, new LogicalDrive(0, "CISS:one"));
        other = Attach(array, new LogicalDrive(1, "CISS:other"));
        for (const DevicePtr& drive : {one, other}) {
            drive->AddAttribute(Attribute(ATTR_NAME_RAID, ATTR_VALUE_RAID_0));
            drive->AddAttribute(Attribute(ATTR_NAME_TOTAL_BLOCKS, "1000"));
            drive->AddAttribute(Attribute(ATTR_NAME_STRIPE_SIZE, "128"));
            drive->AddAttribute(Attribute(ATTR_NAME_SECTORS, "32"));
            drive->AddAttribute(Attribute(ATTR_NAME_ARRAY_ACCELERATOR, "ENABLED"));
            drive->AddAttribute(Attribute(ATTR_NAME_DATA_OFFSET, "0"));
        }
        one->AddAttribute(Attribute(ATTR_NAME_SIGNATURE, "AAAA"));
        one->AddAttribute(Attribute(ATTR_NAME_SIGNATURE_OTHER, "BBBB"));
        other->AddAttribute(Attribute(ATTR_NAME_SIGNATURE, "BBBB"));
        other->AddAttribute(Attribute(ATTR_NAME_SIGNATURE_OTHER, "AAAA"));
    }

    // Asks only from one's side; the first test also asks the other way round.
    bool Partners() { return AsDrive(one).IsSplitMirrorPartner(controller, AsDrive(other)); }
    void NWay() {
        controller->AddAttribute(Attribute(ATTR_NAME_NWAY_MIRRORING_ENABLED, ATTR_VALUE_NWAY_MIRRORING_ENABLED_TRUE));
    }
    void Encrypting() {
        controller->AddAttribute(Attribute(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE));
    }
    void Set(const DevicePtr& drive, const char* name, const std::string& value) {
        drive->AddAttribute(Attribute(name, value));
    }

    DevicePtr controller;
    DevicePtr one;
    DevicePtr other;
};

TEST_F(SplitMirror, StripedHalvesWithCrossedSignaturesArePartners) {
    EXPECT_TRUE(Partners());
    EXPECT_TRUE(AsDrive(other).IsSplitMirrorPartner(controller, AsDrive(one)));
}

TEST_F(SplitMirror, SameDriveNumberIsNeverAPartner) {
    EXPECT_FALSE(AsDrive(one).IsSplitMirrorPartner(controller, AsDrive(one)));
    LogicalDrive twin(0, "CISS:twin");
    for (auto it = other->BeginAttributes(); it != other->EndAttributes(); ++it) twin.AddAttribute(*it);
    // The twin copies other's attributes but has drive number 0, the same as one, which is enough
    // to refuse it.
    twin.AddAttribute(Attribute(ATTR_NAME_DRIVE_NUMBER, "0"));
    EXPECT_FALSE(AsDrive(one).IsSplitMirrorPartner(controller, twin));
}

TEST_F(SplitMirror, SignaturesMustCrossBothWays) {
    Set(other, ATTR_NAME_SIGNATURE_OTHER, "CCCC");
    EXPECT_FALSE(Partners());
    Set(other, ATTR_NAME_SIGNATURE_OTHER, "AAAA");
    Set(other, ATTR_NAME_SIGNATURE, "CCCC");
    EXPECT_FALSE(Partners());
    Set(other, ATTR_NAME_SIGNATURE, "BBBB");
    one->RemoveAttribute(ATTR_NAME_SIGNATURE);
    other->RemoveAttribute(ATTR_NAME_SIGNATURE_OTHER);
    // Removing one signature from each side leaves nothing to compare, and that counts as no
    // match.
    EXPECT_FALSE(Partners()) << "absent on both sides is no match";
}

TEST_F(SplitMirror, MirroredHalvesPairWithStripedOnlyUnderNWayAtTwiceTheSize) {
    Set(other, ATTR_NAME_RAID, ATTR_VALUE_RAID_1);
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "2000");
    EXPECT_FALSE(Partners()) << "without n-way mirroring";
    NWay();
    EXPECT_TRUE(Partners());
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "2001");
    // With one side mirrored, half its size must equal the other's. 2001 shifted right once is
    // 1000 and matches, while 2002 gives 1001 and 1000 gives 500, and both fail.
    EXPECT_TRUE(Partners()) << "the shift drops one block";
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "2002");
    EXPECT_FALSE(Partners());
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "1000");
    EXPECT_FALSE(Partners());

    Set(one, ATTR_NAME_RAID, ATTR_VALUE_RAID_10);
    Set(one, ATTR_NAME_TOTAL_BLOCKS, "2000");
    Set(other, ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
    EXPECT_TRUE(Partners()) << "mirrored this side, striped the other";
}

TEST_F(SplitMirror, TwoMirroredOrTripleMirroredHalvesNeverPair) {
    NWay();
    // Both halves mirrored never pair, even with n-way mirroring on.
    for (const char* raid : {ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_10}) {
        Set(one, ATTR_NAME_RAID, raid);
        Set(other, ATTR_NAME_RAID, ATTR_VALUE_RAID_1);
        EXPECT_FALSE(Partners()) << raid;
    }
    Set(one, ATTR_NAME_RAID, ATTR_VALUE_RAID_1TRX);
    Set(other, ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
    // A triple-mirrored half does not pair with a striped one.
    EXPECT_FALSE(Partners());
}

TEST_F(SplitMirror, SizesAndLayoutMustMatch) {
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "1001");
    EXPECT_FALSE(Partners());
    Set(other, ATTR_NAME_TOTAL_BLOCKS, "1000");
    for (const char* name : {ATTR_NAME_STRIPE_SIZE, ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR,
                             ATTR_NAME_DATA_OFFSET}) {
        Set(other, name, "different");
        EXPECT_FALSE(Partners()) << name;
        // The value is kept so it can be removed from both sides, to show absence on both fails,
        // then put back.
        const std::string kept = one->GetAttributeText(name);
        Set(other, name, kept);
        one->RemoveAttribute(name);
        other->RemoveAttribute(name);
        EXPECT_FALSE(Partners()) << name << " absent on both";
        Set(one, name, kept);
        Set(other, name, kept);
    }
    EXPECT_TRUE(Partners());
}

TEST_F(SplitMirror, EncryptionCountsOnlyOnAnEncryptingController) {
    Set(one, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
    EXPECT_TRUE(Partners()) << "not encrypting";
    Encrypting();
    // On an encrypting controller the encryption attribute must match, so only one side being ON
    // fails.
    EXPECT_FALSE(Partners());
    Set(other, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
    EXPECT_FALSE(Partners()) << "the encryption states are missing";

    const char* const states[] = {
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,       ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
    };
    for (const char* name : states) {
        Set(one, name, "FALSE");
        Set(other, name, "FALSE");
    }
    // With all five state attributes FALSE on both sides the drives pair, as long as the
    // volatile-keys flag is absent on both.
    EXPECT_TRUE(Partners()) << "data-keys flag absent on both";
    Set(one, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE, "TRUE");
    EXPECT_FALSE(Partners()) << "present on one side only";
    Set(other, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE, "TRUE");
    EXPECT_TRUE(Partners());
    for (const char* name : states) {
        Set(other, name, "TRUE");
        // Any one state set TRUE on one side breaks the pair.
        EXPECT_FALSE(Partners()) << name;
        Set(other, name, "FALSE");
    }

    // Off on this drive: only the encryption attribute itself counts.
    const std::string off = "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF";
    Set(one, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, off);
    Set(other, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, off);
    Set(other, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT, "TRUE");
    // With encryption off on both drives, a keywait of TRUE on one side is not compared.
    EXPECT_TRUE(Partners());
}

}  // namespace
