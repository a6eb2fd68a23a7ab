// The physical-drive and tape-drive firmware flashes on the sample machine:
// the requests each mode sends to a SAS disk and a SATA drive behind ctrl0,
// the disks of the PQI and SIS controllers and ctrl0's tape drive, what the
// flashing log shows of a run, the arguments refused before anything is
// sent, a failing piece, and the capability descriptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "drive_flash_machine.h"
#include "sim/faults.h"
#include "flash_log.h"
#include "velk/operations/write/WriteFlashPhysicalDrive.h"
#include "velk/operations/write/WriteFlashTapeDrive.h"

namespace {

using namespace driveflashtest;
using flashtest::FlashLog;

constexpr const char* kSas = "AC:2993686580,PD:0";
constexpr const char* kSata = "AC:2993686580,PD:1";
constexpr const char* kTape = "AC:2993686580,TD:2";
constexpr const char* kPqiDisk = "AC:2777204887,PD:0";
constexpr const char* kSisDisk = "AC:844475403,PD:5";

class DriveFlash : public DriveFlashMachine {
protected:
    DevicePtr Drive(const std::string& id)
    {
        return Device(id.find(",TD:") != std::string::npos ? ATTR_VALUE_TYPE_TAPE_DRIVE : ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                      id);
    }

    Core::OperationReturn FlashDrive(const std::string& id, const Arguments& arguments)
    {
        const DevicePtr drive = Drive(id);
        return drive ? Flash(drive, arguments) : Core::OperationReturn();
    }

    // The operation's own result, without what performing it on a device
    // adds.
    Core::OperationReturn Visit(const std::string& id, const Arguments& arguments)
    {
        const DevicePtr drive = Drive(id);
        if (!drive) return Core::OperationReturn();
        if (id.find(",TD:") != std::string::npos) {
            Operations::WriteFlashTapeDrive operation;
            AddArguments(operation, arguments);
            return operation.visit(*drive);
        }
        Operations::WriteFlashPhysicalDrive operation;
        AddArguments(operation, arguments);
        return operation.visit(*drive);
    }
};

Arguments Mode(const std::string& mode)
{
    return {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, mode}};
}

Arguments Subcommand(const std::string& subcommand)
{
    return {{ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND, subcommand}};
}

Arguments Transfer(const std::string& size)
{
    return {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, size}};
}

Arguments AtaTransfer(const std::string& size)
{
    return {{ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE, size}};
}

Arguments BufferId(const std::string& id)
{
    return {{ATTR_NAME_SCSI_WRITE_BUFFER_ID, id}};
}

// Every mode of both protocols and of the tape, with the pieces each sends:
// WRITE BUFFER offsets and lengths in bytes, DOWNLOAD MICROCODE's in blocks.
// Mode texts are 8-bit numbers; the ATA subcommand wins over a mode.
TEST_F(DriveFlash, EachModeSendsItsPiecesAndTheDeviceTakesTheImage)
{
    struct Case {
        const char* device;
        Arguments arguments;
        std::vector<Request> sent;
    };
    const Arguments disk = InMemory(kDiskImage);
    const Arguments ata = InMemory(kAtaImage);
    const Arguments tapeBuffer = InMemory(kTapeBufferImage);
    const std::vector<Request> defaultPieces = {{7, 0, 0, 32768}, {7, 0, 32768, 32768}, {7, 0, 65536, 4464}};
    const Case cases[] = {
        {kSas, disk, defaultPieces},
        {kSas, disk + Mode("5"), {{5, 0, 0, 70000}}},
        {kSas, disk + Mode("263") + Transfer("40000"), {{7, 0, 0, 40000}, {7, 0, 40000, 30000}}},
        {kSas, disk + Mode("14"), {{14, 0, 0, 32768}, {14, 0, 32768, 32768}, {14, 0, 65536, 4464}}},
        {kSas, disk + Mode("239"), {{14, 0, 0, 32768}, {14, 0, 32768, 32768}, {14, 0, 65536, 4464}, {15, 0, 0, 0}}},
        {kSata, ata + Subcommand("3") + AtaTransfer("32768") + Mode("5"), {{3, 0, 0, 64}, {3, 0, 64, 64}}},
        {kSata, ata + Subcommand("7"), {{7, 0, 0, 128}}},
        {kSata, ata + Subcommand("14"), {{14, 0, 0, 64}, {14, 0, 64, 64}}},
        {kSata, ata + Subcommand("495"), {{14, 0, 0, 64}, {14, 0, 64, 64}, {15, 0, 0, 0}}},
        {kTape, disk, defaultPieces},
        {kTape, disk + Mode("4"), {{4, 0, 0, 70000}}},
        {kTape, tapeBuffer + Mode("5") + BufferId("2"), {{5, 2, 0, 9000}}},
        {kTape, tapeBuffer + Mode("6") + BufferId("2") + Transfer("4096"),
         {{6, 2, 0, 4096}, {6, 2, 4096, 4096}, {6, 2, 8192, 808}}},
        {kTape, tapeBuffer + Mode("239") + BufferId("258") + Transfer("8192"),
         {{14, 2, 0, 8192}, {14, 2, 8192, 808}, {15, 2, 0, 0}}},
        {kPqiDisk, disk, defaultPieces},
        {kSisDisk, disk + Mode("239") + Transfer("16384"),
         {{14, 0, 0, 16384}, {14, 0, 16384, 16384}, {14, 0, 32768, 16384}, {14, 0, 49152, 16384}, {14, 0, 65536, 4464},
          {15, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        plat::test::requestLog().clear();
        const Core::OperationReturn result = FlashDrive(c.device, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), c.device);
        EXPECT_EQ(Requests(), c.sent);
    }
}

// The start line with the mode (and the tape's buffer id), the activation
// between the two steps of 239, the tape's status dump after each command,
// and the closing line.
TEST_F(DriveFlash, TheFlashingLogFollowsTheRun)
{
    const std::string dump =
        "\nLowLevelStatus...0\nCommandStatus....0x0\nScsiStatus.......0x00\nSenseKey.........0x00\n"
        "ASC..............0x00\nASCQ.............0x00\n";
    struct Case {
        const char* device;
        Arguments arguments;
        std::vector<std::string> lines;  // in order
    };
    const Case cases[] = {
        {kSas, InMemory(kDiskImage) + Mode("239"),
         {"Flash started SCSI WRITE BUFFER - mode:0xEF", "Activating firmware SCSI WRITE BUFFER", "Flash succeeded"}},
        {kSata, InMemory(kAtaImage) + Subcommand("3"), {"Flash started ATA DOWNLOAD UCODE - mode:0x03", "Flash succeeded"}},
        {kTape, InMemory(kDiskImage), {"Flash started SCSI WRITE BUFFER - mode:0x07 id:0x00", dump, "Flash succeeded"}},
        {kTape, InMemory(kTapeBufferImage) + Mode("239") + BufferId("2"),
         {"Flash started SCSI WRITE BUFFER - mode:0xEF id:0x02", dump, "Activating firmware SCSI WRITE BUFFER", dump,
          "Flash succeeded"}},
        {kTape, Mode("15"), {"Flash started SCSI WRITE BUFFER - mode:0x0F id:0x00", "Flash failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        FlashLog().text.clear();
        FlashDrive(c.device, c.arguments);
        const std::string& text = FlashLog().text;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
            at = found + line.size();
        }
        EXPECT_EQ(text.find("LowLevelStatus", at), std::string::npos) << text;
    }
}

// Missing image arguments end the run before anything is logged or sent;
// an unsupported mode is logged and refused with the unique id; a value
// the mode would use that its commands cannot carry is refused naming the
// argument, before anything is logged or sent.
TEST_F(DriveFlash, RefusedArgumentsSendNothing)
{
    struct Case {
        const char* device;
        Arguments arguments;
        const char* status;
        const char* argument;  // "" when none is named
        bool logged;           // the start line, "Flash failed" and the unique id
    };
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(kDiskImage.data()));
    const Arguments disk = InMemory(kDiskImage);
    const Arguments ata = InMemory(kAtaImage);
    const auto image = [&](const std::string& at, const std::string& size) {
        return Arguments{{ATTR_NAME_BUFFER_ADDRESS, at}, {ATTR_NAME_BUFFER_SIZE, size}};
    };
    const char* missing = ATTR_VALUE_STATUS_ARGUMENT_MISSING;
    const char* invalid = ATTR_VALUE_STATUS_ARGUMENT_INVALID;
    const Case cases[] = {
        {kSas, {}, missing, ATTR_NAME_BUFFER_SIZE, false},
        {kSas, {{ATTR_NAME_BUFFER_SIZE, "70000"}}, missing, ATTR_NAME_BUFFER_ADDRESS, false},
        {kTape, Mode("14"), missing, ATTR_NAME_BUFFER_SIZE, false},
        {kSas, Mode("15"), invalid, "", true},
        {kSas, disk + Mode("0xEF"), invalid, "", true},
        {kSas, disk + Mode("6"), invalid, "", true},
        {kSata, ata + Subcommand("5"), invalid, "", true},
        {kTape, Mode("15"), invalid, "", true},
        {kTape, disk + Mode("3"), invalid, "", true},
        {kSas, disk + Transfer("0"), invalid, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, false},
        {kSas, disk + Mode("239") + Transfer("-32768"), invalid, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, false},
        {kTape, disk + Mode("6") + Transfer("0"), invalid, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, false},
        {kSata, ata + Subcommand("3") + AtaTransfer("0"), invalid, ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE,
         false},
        {kSata, ata + Subcommand("14") + AtaTransfer("1000"), invalid,
         ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE, false},
        {kSas, image(address, "-1"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kTape, image(address, "-1") + Mode("5"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kSas, image("0", "70000"), invalid, ATTR_NAME_BUFFER_ADDRESS, false},
        {kTape, image("0", "9000") + Mode("4"), invalid, ATTR_NAME_BUFFER_ADDRESS, false},
        {kSata, image("-4096", "65536") + Subcommand("7"), invalid, ATTR_NAME_BUFFER_ADDRESS, false},
        {kSas, image(address, "0") + Mode("14"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kTape, image(address, "0") + Mode("6"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kSas, image(address, "16777216") + Mode("5"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kTape, image(address, "16777216"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kSata, image(address, "1000") + Subcommand("7"), invalid, ATTR_NAME_BUFFER_SIZE, false},
        {kSata, image(address, "33554432") + Subcommand("3"), invalid, ATTR_NAME_BUFFER_SIZE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        plat::test::requestLog().clear();
        FlashLog().text.clear();
        const Core::OperationReturn result = Visit(c.device, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), c.logged ? c.device : "");
        EXPECT_EQ(FlashLog().text.find("Flash started") != std::string::npos, c.logged);
        EXPECT_EQ(FlashLog().text.find("Flash failed") != std::string::npos, c.logged);
        EXPECT_TRUE(Requests().empty());
    }
}

// A piece the device answers with CHECK CONDITION, ILLEGAL REQUEST, ASC 0x2C
// ends the download there: no further piece and no activation; the result
// holds the device-flash error and the piece's statuses (a SCSI request
// carries no controller command status), and the tape's status dump shows
// them.
TEST_F(DriveFlash, AFailingPieceEndsTheDownloadAsAFlashError)
{
    struct Case {
        const char* device;
        const char* target;
        Arguments arguments;
        std::vector<Request> sent;
    };
    const Case cases[] = {
        {kSas, "ctrl0bay0", InMemory(kDiskImage) + Mode("239"), {{14, 0, 0, 32768}, {14, 0, 32768, 32768}}},
        {kSata, "ctrl0bay1", InMemory(kAtaImage) + Subcommand("3") + AtaTransfer("16384"),
         {{3, 0, 0, 32}, {3, 0, 32, 32}}},
        {kTape, "ctrl0tape0", InMemory(kDiskImage) + Mode("239") + BufferId("0"),
         {{14, 0, 0, 32768}, {14, 0, 32768, 32768}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        plat::test::requestLog().clear();
        plat::test::faults().clear();
        FlashLog().text.clear();
        sim::Fault fault;
        fault.match.target = c.target;
        fault.match.nth = 2;
        fault.action.kind = sim::FaultAction::Kind::CheckCondition;
        fault.action.sense.key = 0x05;
        fault.action.sense.asc = 0x2C;
        fault.action.sense.ascq = 0x01;
        fault.action.sense.information = 0x00012345;
        plat::test::faults().add(fault);

        const Core::OperationReturn result = FlashDrive(c.device, c.arguments);
        EXPECT_EQ(Requests(), c.sent);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_COMMAND_STATUS), "0");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_STATUS), "2");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_SENSE_KEY), "5");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_ASC), "44");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_SCSI_ASCQ), "1");
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), c.device);
        EXPECT_EQ(FlashLog().text.find("Activating firmware"), std::string::npos);
        EXPECT_NE(FlashLog().text.find("Flash failed"), std::string::npos);
        if (c.device == std::string(kTape)) {
            EXPECT_NE(FlashLog().text.find("\nCommandStatus....0x0\nScsiStatus.......0x02\nSenseKey.........0x05\n"
                                           "ASC..............0x2C\nASCQ.............0x01\n"),
                      std::string::npos)
                << FlashLog().text;
        }
    }
    plat::test::faults().clear();
}

// Both flashes are offered exactly while the drive's controller is OK and
// not locked for a missing encryption boot password.
TEST_F(DriveFlash, BothFlashesFollowTheControllersStatus)
{
    struct Case {
        const char* status;
        const char* locked;
        const char* reason;  // "" while offered
    };
    const Case cases[] = {
        {ATTR_VALUE_STATUS_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_FALSE, ""},
        {ATTR_VALUE_STATUS_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE,
         ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED},
        {ATTR_VALUE_STATUS_NOT_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_FALSE,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK},
    };
    Operations::WriteFlashPhysicalDrive driveFlash;
    Operations::WriteFlashTapeDrive tapeFlash;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.locked);
        Controller()->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_STATUS, c.status));
        Controller()->AddAttribute(
            Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, c.locked));
        for (const auto& [operation, id] : {std::pair<Core::DeviceOperation*, const char*>{&driveFlash, kSas},
                                            {&driveFlash, kSata}, {&tapeFlash, kTape}}) {
            const Core::FilterReturn verdict = Core::ApplyFilter(operation->GetFilter(), Drive(id));
            EXPECT_EQ(verdict.available, std::string(c.reason).empty()) << id;
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason) << id;
        }
    }
}

// The capability tree, one line a node: a class as its attribute, instance
// type, range and maximum; a value as "= value" with its marks.
void TreeText(Core::Capability& node, const std::string& indent, const std::string& attribute,
              std::vector<std::string>& lines)
{
    for (auto child = node.BeginChildren(); child != node.EndChildren(); ++child) {
        Core::Capability& c = **child;
        if (c.GetName() == ATTR_NAME_CAPABILITY_CLASS) {
            EXPECT_EQ(c.GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
            EXPECT_EQ(c.GetAttributeText(ATTR_NAME_ACTION), ATTR_VALUE_ACTION_ABSOLUTE);
            const std::string name = c.GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME);
            std::string line = indent + name + " " + c.GetAttributeText(ATTR_NAME_INSTANCE_TYPE).substr(25) + " " +
                               c.GetAttributeText(ATTR_NAME_INSTANCE_RANGE).substr(26);
            if (c.HasAttribute(ATTR_NAME_MAXIMUM_VALUE)) line += " max " + c.GetAttributeText(ATTR_NAME_MAXIMUM_VALUE);
            lines.push_back(line);
            TreeText(c, indent + "  ", name, lines);
        } else {
            std::string line = indent + "= " + c.GetAttributeText(attribute);
            if (c.HasAttributeValue(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE)) line += " +default";
            if (c.HasAttributeValue(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE)) line += " +current";
            lines.push_back(line);
            TreeText(c, indent + "  ", attribute, lines);
        }
    }
}

std::vector<std::string> Tree(Core::Capability& root)
{
    std::vector<std::string> lines;
    TreeText(root, "", "", lines);
    return lines;
}

// A SAS drive's description offers the address and the WRITE BUFFER modes.
TEST_F(DriveFlash, ASasDrivesCapabilityOffersTheWriteBufferModes)
{
    Operations::WriteFlashPhysicalDrive operation;
    EXPECT_EQ(Tree(*operation.GetCapability(Drive(kSas))),
              (std::vector<std::string>{
                  "ATTR_NAME_BUFFER_ADDRESS NUMERIC OPEN",
                  "  = ",
                  "ATTR_NAME_SCSI_WRITE_BUFFER_MODE STRING CLOSED",
                  "  = 5",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 16777215",
                  "      = ",
                  "  = 7 +default +current",
                  "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 4294967295",
                  "      = ",
                  "  = 14",
                  "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 4294967295",
                  "      = ",
                  "  = 239",
                  "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 4294967295",
                  "      = ",
              }));
}

// A SATA drive's description adds the DOWNLOAD MICROCODE subcommands.
TEST_F(DriveFlash, ASataDrivesCapabilityAddsTheSubcommands)
{
    Operations::WriteFlashPhysicalDrive operation;
    const std::vector<std::string> tree = Tree(*operation.GetCapability(Drive(kSata)));
    const auto ata = std::find(tree.begin(), tree.end(), "ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND NUMERIC CLOSED");
    ASSERT_NE(ata, tree.end());
    EXPECT_EQ(std::vector<std::string>(ata, tree.end()),
              (std::vector<std::string>{
                  "ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND NUMERIC CLOSED",
                  "  = 3",
                  "    ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 130560",
                  "      = ",
                  "  = 7",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 130560",
                  "      = ",
                  "  = 14",
                  "    ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 130560",
                  "      = ",
                  "  = 239",
                  "    ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE NUMERIC OPEN max 16777215",
                  "      = 32768 +default +current",
                  "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 130560",
                  "      = ",
              }));
}

// A tape's description offers the buffer id and the six modes, each with
// the one address class and a piece length offered at 4096.
TEST_F(DriveFlash, ATapesCapabilityOffersTheBufferIdAndSixModes)
{
    Operations::WriteFlashTapeDrive operation;
    const Common::shared_ptr<Core::Capability> root = operation.GetCapability(Drive(kTape));
    std::vector<std::string> expected = {
        "ATTR_NAME_SCSI_WRITE_BUFFER_ID NUMERIC OPEN max 255",
        "  = 0 +default +current",
        "ATTR_NAME_SCSI_WRITE_BUFFER_MODE STRING CLOSED",
    };
    for (const char* mode : {"4", "5", "6", "7", "14", "239"}) {
        const bool whole = mode == std::string("4") || mode == std::string("5");
        expected.push_back(std::string("  = ") + mode);
        if (!whole) {
            expected.push_back("    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 16777215");
            expected.push_back("      = 4096 +default +current");
        }
        expected.push_back("    ATTR_NAME_BUFFER_ADDRESS NUMERIC OPEN");
        expected.push_back("      = ");
        expected.push_back(std::string("    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max ") + (whole ? "16777215" : "4294967295"));
        expected.push_back("      = ");
    }
    EXPECT_EQ(Tree(*root), expected);
    // One address class serves every mode.
    auto modes = std::next(root->BeginChildren());
    std::vector<Core::Capability*> addresses;
    for (auto mode = (*modes)->BeginChildren(); mode != (*modes)->EndChildren(); ++mode) {
        for (auto c = (*mode)->BeginChildren(); c != (*mode)->EndChildren(); ++c) {
            if ((*c)->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME) == ATTR_NAME_BUFFER_ADDRESS) addresses.push_back(c->get());
        }
    }
    ASSERT_EQ(addresses.size(), 6u);
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), addresses.front()), 6);
}

// Below a controller under a driver that caps a request at 258048 bytes
// (sis0's "archba.sys"), the whole-image modes and every piece length offer
// that; ctrl0's drives the 24-bit field's limit.
TEST_F(DriveFlash, ACappingDriverLowersTheSingleTransferMaxima)
{
    Operations::WriteFlashPhysicalDrive operation;
    std::vector<std::string> capped;
    for (const std::string& line : Tree(*operation.GetCapability(Drive(kSisDisk)))) {
        if (line.find(" max ") != std::string::npos && line.find("4294967295") == std::string::npos) capped.push_back(line);
    }
    EXPECT_EQ(capped, (std::vector<std::string>{
                          "    ATTR_NAME_BUFFER_SIZE NUMERIC OPEN max 258048",
                          "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 258048",
                          "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 258048",
                          "    ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE NUMERIC OPEN max 258048",
                      }));
}

}  // namespace
