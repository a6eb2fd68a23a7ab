// A drive's sanitize support and erase progress: from the controller when it
// supports sanitize, else from the drive itself (ATA for SATA, SCSI for SAS)
// where the switches and the controller's firmware family allow it.

#include <gtest/gtest.h>

#include <cstring>

#include "drive_machine.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/Sanitize.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/SanitizeAllowList.h"

namespace {

using namespace schematest;
using Kind = sim::SanitizeState::Kind;

// The defaults "s", "e", "p" and 999 are sentinels. After a call, any field still holding one was
// not written by that call.
struct Progress {
    std::string status = "s";
    std::string eraseStatus = "e";
    std::string pattern = "p";
    uint16_t percent = 999;
    bool operator==(const Progress&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Progress& p) {
    return out << p.status << " / " << p.eraseStatus << " / " << p.pattern << " / " << p.percent;
}

// Collects the four out-parameters of GetEraseProgress into one value, starting from the
// sentinels, so a whole result is compared at once.
Progress EraseProgress(Sanitize& sanitize) {
    Progress p;
    sanitize.GetEraseProgress(p.status, p.eraseStatus, p.pattern, p.percent);
    return p;
}

// Does the same for the controller path alone, bypassing whatever route GetEraseProgress would
// choose.
Progress FromController(Sanitize& sanitize) {
    Progress p;
    sanitize.GetEraseProgressFromController(p.status, p.eraseStatus, p.pattern, p.percent);
    return p;
}

// Builds an expected result; by default this is an erase in progress with erasing status and the
// given pattern and percent.
Progress Erasing(const char* pattern, uint16_t percent, const char* status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS,
                 const char* eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING) {
    return {status, eraseStatus, pattern, percent};
}

// The expected result when a call writes none of its outputs.
const Progress kUntouched;

// The two process-wide switches, restored at the end of a test.
class Switches {
public:
    // Copies both switches on construction and writes them back on destruction. As the fixture's
    // member, it undoes every test's changes at teardown.
    Switches() : sanitize_(Operations::SanitizeSupportSwitch), direct_(Operations::DirectAccessSanitizeSupportSwitch) {}
    ~Switches() {
        Operations::SanitizeSupportSwitch = sanitize_;
        Operations::DirectAccessSanitizeSupportSwitch = direct_;
    }

private:
    uint8_t sanitize_;
    uint8_t direct_;
};

// A snapshot of every capability query on Sanitize, so one EXPECT_EQ covers them all.
struct Capabilities {
    bool supported, crypto, blockErase, overwrite, vendorPage, unrestricted;
    uint16_t time, cryptoTime;
    bool operator==(const Capabilities&) const = default;
};

// Prints the six flags run together as digits, then the two times, so a failed comparison shows
// both values in full.
std::ostream& operator<<(std::ostream& out, const Capabilities& c) {
    return out << c.supported << c.crypto << c.blockErase << c.overwrite << c.vendorPage << c.unrestricted << " "
               << c.time << " " << c.cryptoTime;
}

class SanitizeStatus : public DriveMachine {
protected:
    // Every fixture test starts with the controller in the Brevino family. The SAS and SATA tests
    // reach their drives directly under that family.
    void SetUp() override {
        DriveMachine::SetUp();
        root_->AddAttribute(
            Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO));
    }

    // Marks the controller as sanitize-capable. Afterwards capabilities come from its identify
    // data and progress from its erase words.
    void controllerSanitizes() {
        root_->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, "ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE"));
    }

    // The interface attribute tells Sanitize whether the drive is an HDD or an SSD. The medium
    // changes how a vendor page is decoded.
    Schema::PhysicalDrive& sas(uint16_t number, sim::ScsiDiskSettings settings, bool solidState = false,
                               const sim::CissDriveReport& report = {}) {
        Schema::PhysicalDrive& drive = addDrive(
            number, sim::CissDeviceType::SasDrive, std::make_shared<sim::ScsiDisk>("sas", settings), report);
        drive.AddAttribute(Attribute(ATTR_NAME_INTERFACE, solidState ? ATTR_VALUE_INTERFACE_SAS_SSD
                                                                     : ATTR_VALUE_INTERFACE_SAS));
        return drive;
    }

    // The SATA drive sits behind a SCSI-to-ATA translating disk. The sense format chosen here is
    // what its status replies use.
    Schema::PhysicalDrive& sata(uint16_t number, sim::ata::Identity identity, bool solidState = false,
                                sim::scsi::SenseFormat format = sim::scsi::SenseFormat::Descriptor) {
        sim::ScsiDiskSettings settings = disk();
        settings.senseFormat = format;
        identity.model = "SIMSATA";
        Schema::PhysicalDrive& drive = addDrive(number, sim::CissDeviceType::SataDrive,
                                                std::make_shared<sim::SatDisk>("sata", settings, identity));
        drive.AddAttribute(Attribute(ATTR_NAME_INTERFACE, solidState ? ATTR_VALUE_INTERFACE_SATA_SSD
                                                                     : ATTR_VALUE_INTERFACE_SATA));
        return drive;
    }

    static Capabilities of(const Sanitize& s) {
        return {s.IsSanitizeSupported(), s.IsCryptoScrambleSupported(), s.IsBlockEraseSupported(),
                s.IsOverwriteSupported(), s.IsVendorPagePresent(), s.IsUnrestrictedSupported(),
                s.GetEstimatedTime(), s.GetCryptoScrambleEstimatedTime()};
    }

    Switches switches_;
};

// ------------------------------------------------------------- controller

TEST_F(SanitizeStatus, ControllerReportsTheMethodsAndTimesInItsIdentifyData)
{
    // Each row pairs a flags byte and three times with the expected answers. The rows for 0x00 and
    // 0x87 show flags that leave every capability false and both times 0, even when times are
    // given.
    controllerSanitizes();
    const struct {
        uint8_t flags;
        uint16_t times[3];
        Capabilities expected;
    } cases[] = {
        {0x27, {0, 70, 9}, {true, true, true, true, true, false, 70, 9}},
        {0x11, {40, 70, 0}, {true, false, false, true, false, true, 40, 0}},
        {0x04, {0, 0, 0xFFFF}, {true, true, false, false, false, false, 0, 0xFFFF}},
        {0x00, {40, 70, 9}, {false, false, false, false, false, false, 0, 0}},
        {0x87, {40, 70, 9}, {false, false, false, false, false, false, 0, 0}},
    };
    uint16_t number = 0;
    // Each case gets a new drive number, since drives accumulate under the same controller.
    for (const auto& c : cases) {
        sim::CissDriveReport report;
        report.sanitizeFlags = c.flags;
        std::copy(std::begin(c.times), std::end(c.times), report.sanitizeTimes);
        Schema::PhysicalDrive& drive = sas(number++, disk(), false, report);
        // Clearing the log first makes the check below see exactly the one identify read caused by
        // constructing Sanitize.
        commands();
        Sanitize sanitize(drive);
        EXPECT_EQ(of(sanitize), c.expected) << int(c.flags);
        EXPECT_TRUE(sanitize.IsControllerSanitizeSupported());
        EXPECT_EQ(commands(), (std::vector<std::string>{"BMIC READ 0x15 ctrl0/CISS:0000000000000000"})) << int(c.flags);
    }
}

// The flags would report methods, but the refused identify read leaves every answer false and both
// times 0.
TEST_F(SanitizeStatus, AFailedControllerIdentifyLeavesEverythingFalse)
{
    controllerSanitizes();
    sim::CissDriveReport report;
    report.sanitizeFlags = 0x07;
    Schema::PhysicalDrive& drive = sas(1, disk(), false, report);
    refuse("BMIC READ 0x15");
    Sanitize sanitize(drive);
    EXPECT_EQ(of(sanitize), (Capabilities{false, false, false, false, false, false, 0, 0}));
}

// Each row maps an erase word to the decoded result. Rows that keep "p" leave the pattern
// untouched. The last three rows differ only in the low bits and still decode as in progress at 3
// percent.
TEST_F(SanitizeStatus, ControllerEraseWordsGiveStatePatternAndPercent)
{
    controllerSanitizes();
    const struct {
        uint16_t word;
        Progress expected;
    } cases[] = {
        {0x2A42, Erasing(ATTR_VALUE_ERASE_PATTERN_3, 42)},
        {0x0082, Erasing(ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE, 0)},
        {0x008A, Erasing(ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE, 0)},
        {0x00B2, Erasing(ATTR_VALUE_ERASE_PATTERN_OVERWRITE, 0)},
        {0x00BA, Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 0)},
        {0x05C2, Erasing(ATTR_VALUE_ERASE_PATTERN_UNMAP, 5)},
        {0x7FE2, Erasing(ATTR_VALUE_ERASE_PATTERN_2, 127)},
        {0xFF02, Erasing(ATTR_VALUE_ERASE_PATTERN_1, 127)},
        {0x0161, Erasing(ATTR_VALUE_ERASE_PATTERN_4, 1, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
                         ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE)},
        {0x6463, Erasing("p", 100, ATTR_VALUE_STATUS_ERASE_COMPLETED, ATTR_VALUE_ERASE_STATUS_COMPLETED)},
        {0x0A24, Erasing("p", 10, ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_ERASE_STATUS_FAILED)},
        {0x0005, Erasing("p", 0, ATTR_VALUE_STATUS_ERASE_ABORTED, ATTR_VALUE_ERASE_STATUS_ABORTED)},
        {0x0320, Erasing("p", 3)},
        {0x0326, Erasing("p", 3)},
        {0x0327, Erasing("p", 3)},
    };
    std::vector<Schema::PhysicalDrive*> drives;
    // All drives are added before any is queried, so every query sees the full reply covering
    // every drive.
    for (uint16_t i = 0; i < std::size(cases); ++i) {
        sim::CissDriveReport report;
        report.eraseState = cases[i].word;
        // Numbers far apart: the words of the later drives lie beyond the
        // reply's usual 512 bytes.
        drives.push_back(&sas(static_cast<uint16_t>(i * 37), disk(), false, report));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        Sanitize sanitize(*drives[i]);
        // With the controller capable, the general call and the controller-only call must agree on
        // every row.
        EXPECT_EQ(EraseProgress(sanitize), cases[i].expected) << std::hex << cases[i].word;
        EXPECT_EQ(FromController(sanitize), cases[i].expected) << std::hex << cases[i].word;
    }
}

TEST_F(SanitizeStatus, AFailedEraseProgressReadLeavesTheOutputsAsTheyWere)
{
    controllerSanitizes();
    sim::CissDriveReport report;
    report.eraseState = 0x2A42;
    Schema::PhysicalDrive& drive = sas(2, disk(), false, report);
    Sanitize sanitize(drive);
    // Only the erase-progress read is refused. The sentinels show that no output is written on
    // that failure.
    refuse("BMIC READ 0xE5");
    EXPECT_EQ(FromController(sanitize), kUntouched);
}

TEST_F(SanitizeStatus, AControllerWithoutEraseWordsLeavesTheOutputsAsTheyWere)
{
    controllerSanitizes();
    // No erase word was reported for this drive, so the controller path writes nothing.
    Sanitize sanitize(sas(2, disk()));
    EXPECT_EQ(FromController(sanitize), kUntouched);
}

// A controller whose erase-progress reply the test writes.
class ScriptedController : public velktest::TestRoot<ControllerTag>, public BMICDevice {
public:
    // Serves one reply for every BMIC command. Tests shape that reply byte by byte.
    ScriptedController() : velktest::TestRoot<ControllerTag>("scripted") {}
    uint16_t GetMaxLogicalDrives() override { return 64; }
    uint16_t GetMaxPhysicalDrives() override { return 256; }
    // Copies at most the request's data length from the reply and always reports success. Any
    // rejection therefore comes from how the reply is parsed, not from the command.
    bool Execute(BmicCommand& command) override {
        auto* request = command.GetRequest();
        std::memcpy(request->pData, reply.data(), std::min<size_t>(reply.size(), request->u32DataLength));
        return true;
    }
    // Reports the reply's size as the transfer size, 512 by default.
    uint32_t GetTransferSize(uint8_t) override { return static_cast<uint32_t>(reply.size()); }
    void SetTransferSize(uint8_t, uint32_t) override {}

    std::vector<uint8_t> reply = std::vector<uint8_t>(512, 0);
};

TEST(SanitizeEraseWords, OnlyAWordInsideAReplyThatHoldsWordsCounts)
{
    // Writes value little-endian in width bytes at offset.
    const auto put = [](std::vector<uint8_t>& reply, size_t offset, uint32_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) reply[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const struct {
        const char* what;
        uint32_t firstWord;
        uint16_t count;
        uint32_t present;
        bool answered;
    } cases[] = {
        {"the word of drive 7", 64, 8, 1, true},
        {"no words present", 64, 8, 0, false},
        {"the count stops before drive 7", 64, 7, 1, false},
        {"the word's second byte past the reply", 497, 8, 1, false},
        {"the word's last byte is the reply's last", 496, 8, 1, true},
        {"an offset that wraps in 32 bits", 0xFFFFFFF2u, 8, 1, false},
    };
    for (const auto& c : cases) {
        DevicePtr controller = (new ScriptedController())->GetSharedThis();
        auto& scripted = dynamic_cast<ScriptedController&>(*controller);
        controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, "X_TRUE"));
        // The layout is a first-word offset at 0 (4 bytes), a word count at 8 (2 bytes) and a
        // presence flag at 16 (4 bytes). Drive 7's word sits at firstWord + 2 * 7, so for 64 it is
        // bytes 78..79.
        put(scripted.reply, 0, c.firstWord, 4);
        put(scripted.reply, 8, c.count, 2);
        put(scripted.reply, 16, c.present, 4);
        // The word is only written when it fits, and the sum is done in 64 bits so 0xFFFFFFF2
        // cannot wrap. For 497 the word would need bytes 511..512, so it is left out; 496 uses
        // 510..511.
        if (uint64_t{c.firstWord} + 16 <= scripted.reply.size()) put(scripted.reply, c.firstWord + 14, 0x2A42, 2);
        // The drive is numbered 7 to match the word placed for drive 7. A count of 7 covers drives
        // 0..6 only, and 0xFFFFFFF2 + 14 wraps to 0 in 32 bits.
        DevicePtr drive(new Schema::PhysicalDrive("a", 7, 0));
        controller->AddDevice(drive);
        Sanitize sanitize(dynamic_cast<Schema::PhysicalDrive&>(*drive));
        EXPECT_EQ(FromController(sanitize), c.answered ? Erasing(ATTR_VALUE_ERASE_PATTERN_3, 42) : kUntouched)
            << c.what;
    }
}

// ------------------------------------------------------------- SAS drives

TEST_F(SanitizeStatus, SasDrivesDecodeTheVendorPageByMedium)
{
    sim::ScsiDiskSettings settings = disk();
    // The same actions and times decode differently by medium. The HDD gets overwrite and time
    // 300, the SSD gets block erase and time 200, and both get crypto scramble with time 5.
    settings.sanitizeActions = {1, 2, 3};
    settings.sanitizeTimes = {300, 200, 5};
    Sanitize hdd(sas(1, settings));
    EXPECT_EQ(of(hdd), (Capabilities{true, true, false, true, true, true, 300, 5}));
    Sanitize ssd(sas(2, settings, true));
    EXPECT_EQ(of(ssd), (Capabilities{true, true, true, false, true, true, 200, 5}));
    // Without the controller attribute the drive answers for itself, which the switches and the
    // Brevino family allow.
    EXPECT_FALSE(hdd.IsControllerSanitizeSupported());
    EXPECT_TRUE(hdd.IsDirectSanitizeAllowed());

    // With this single action the SSD reports nothing supported, though the page is still seen as
    // present.
    settings.sanitizeActions = {1};
    Sanitize overwriteOnly(sas(3, settings, true));
    EXPECT_EQ(of(overwriteOnly), (Capabilities{false, false, false, false, true, false, 0, 0}))
        << "an SSD does not take the overwrite method from the page";
}

TEST_F(SanitizeStatus, SasDrivesWithoutTheVendorPageAreAskedForEachServiceAction)
{
    sim::ScsiDiskSettings settings = disk();
    settings.sanitizeActions = {1, 3};
    // Without the vendor page no times are known, so both times stay 0.
    settings.sanitizePage = false;
    Schema::PhysicalDrive& drive = sas(4, settings);
    commands();
    Sanitize sanitize(drive);
    EXPECT_EQ(of(sanitize), (Capabilities{true, true, false, true, false, true, 0, 0}));
    std::vector<std::string> asked;
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        sent.push_back(record.command);
        if (record.command == "REPORT SUPPORTED OPERATION CODES") {
            asked.push_back(std::to_string(record.cdb[3]) + "/" + std::to_string(record.cdb[5]));
        }
    }
    // The drive is asked once per service action, from the highest down.
    EXPECT_EQ(asked, (std::vector<std::string>{"72/3", "72/2", "72/1"}));
    EXPECT_EQ(sent.front(), "INQUIRY") << "VPD page 0 first";
}

// Each row pairs a sanitize state and sense format with the progress decoded from REQUEST SENSE.
// For example, 0x8000 of 0xFFFF gives 50 percent.
TEST_F(SanitizeStatus, SasEraseProgressComesFromRequestSense)
{
    const struct {
        const char* what;
        sim::SanitizeState state;
        sim::scsi::SenseFormat format;
        Progress expected;
    } cases[] = {
        {"half way", {Kind::InProgress, 0x8000}, sim::scsi::SenseFormat::Fixed,
         Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 50)},
        {"almost done, descriptor sense", {Kind::InProgress, 0xFFFF}, sim::scsi::SenseFormat::Descriptor,
         Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 100)},
        {"failed, may exit", {Kind::Failed, 0}, sim::scsi::SenseFormat::Fixed,
         {ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED, "p", 999}},
        {"failed restricted", {Kind::FailedRestricted, 0}, sim::scsi::SenseFormat::Fixed,
         {ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED, "p", 999}},
        {"nothing running", {Kind::None, 0}, sim::scsi::SenseFormat::Fixed, kUntouched},
    };
    uint16_t number = 0;
    for (const auto& c : cases) {
        sim::ScsiDiskSettings settings = disk();
        settings.sanitizeActions = {1};
        settings.sanitizeState = c.state;
        settings.senseFormat = c.format;
        Schema::PhysicalDrive& drive = sas(number++, settings);
        Sanitize sanitize(drive);
        // Drains what construction sent, so only the commands of the progress query are counted.
        commands();
        EXPECT_EQ(EraseProgress(sanitize), c.expected) << c.what;
        const std::vector<std::string> sent = commands();
        const bool exits = c.state.kind == Kind::Failed || c.state.kind == Kind::FailedRestricted;
        ASSERT_EQ(sent.size(), exits ? 2u : 1u) << c.what;
        // rfind(prefix, 0) == 0 checks that the command begins with that text.
        EXPECT_EQ(sent[0].rfind("REQUEST SENSE", 0), 0u);
        // A failed sanitize is followed by a SANITIZE command, so the failure is not left in
        // place; no other state sends one.
        if (exits) {
            EXPECT_EQ(sent[1].rfind("SANITIZE", 0), 0u);
        }
    }
}

// ------------------------------------------------------------ SATA drives

TEST_F(SanitizeStatus, SataDrivesReadTheVendorLogElseIdentifyDevice)
{
    sim::ata::Identity withLog;
    withLog.sanitizeActions = {1, 2, 3};
    withLog.sanitizeLog = true;
    // With the log present, the vendor page reads as present, yet both times stay 0.
    Sanitize logHdd(sata(1, withLog));
    EXPECT_EQ(of(logHdd), (Capabilities{true, true, false, true, true, true, 0, 0}));
    Sanitize logSsd(sata(2, withLog, true));
    EXPECT_EQ(of(logSsd), (Capabilities{true, true, true, false, true, true, 0, 0}));

    sim::ata::Identity withoutLog;
    withoutLog.sanitizeActions = {2};
    Schema::PhysicalDrive& drive = sata(3, withoutLog);
    commands();
    Sanitize identified(drive);
    EXPECT_EQ(of(identified), (Capabilities{true, false, true, false, false, true, 0, 0}))
        << "unrestricted whenever a method is supported";
    // The log directory is read first; with no log, IDENTIFY DEVICE supplies the methods.
    EXPECT_EQ(commands().size(), 2u) << "log directory, then IDENTIFY DEVICE";

    Sanitize none(sata(4, sim::ata::Identity{}));
    EXPECT_EQ(of(none), (Capabilities{false, false, false, false, false, false, 0, 0}));
}

TEST_F(SanitizeStatus, SataEraseProgressComesFromSanitizeStatus)
{
    using Format = sim::scsi::SenseFormat;
    const struct {
        const char* what;
        sim::SanitizeState state;
        Format format;
        Progress expected;
    } cases[] = {
        {"half way", {Kind::InProgress, 0x8000}, Format::Descriptor,
         Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 50)},
        {"almost done", {Kind::InProgress, 0xFFFF}, Format::Descriptor,
         Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 100)},
        {"half way, fixed sense", {Kind::InProgress, 0x8000}, Format::Fixed,
         Erasing(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, 50)},
        {"all ones with fixed sense", {Kind::InProgress, 0xFFFF}, Format::Fixed, kUntouched},
        {"completed", {Kind::Completed, 0}, Format::Descriptor,
         {ATTR_VALUE_STATUS_OK, ATTR_VALUE_ERASE_STATUS_COMPLETED, "p", 999}},
        {"nothing reported", {Kind::None, 0}, Format::Descriptor, {"s", ATTR_VALUE_ERASE_STATUS_UNKNOWN, "p", 999}},
        {"failed, cleared", {Kind::Failed, 0}, Format::Descriptor,
         {ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED, "p", 999}},
        {"failed restricted", {Kind::FailedRestricted, 0}, Format::Descriptor,
         {ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED, "p", 999}},
    };
    uint16_t number = 0;
    for (const auto& c : cases) {
        sim::ata::Identity identity;
        identity.sanitizeActions = {2};
        identity.sanitizeState = c.state;
        Sanitize sanitize(sata(number++, identity, false, c.format));
        EXPECT_EQ(EraseProgress(sanitize), c.expected) << c.what;
    }
}

// ------------------------------------------------------- who may be asked

TEST_F(SanitizeStatus, SwitchesAndFirmwareFamilyGateTheDirectPath)
{
    sim::ScsiDiskSettings settings = disk();
    settings.sanitizeActions = {1};
    settings.sanitizeState = {Kind::InProgress, 0x8000};
    Schema::PhysicalDrive& drive = sas(5, settings);

    // Each row closes exactly one gate, and the last row leaves both switches on but names another
    // family. In every row Sanitize must send no command and report nothing.
    const struct {
        const char* what;
        uint8_t sanitizeSwitch, directSwitch;
        const char* family;
    } cases[] = {
        {"sanitize switch off", 0, 1, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO},
        {"direct switch off", 1, 0, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL},
        {"another family", 1, 1, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK},
    };
    for (const auto& c : cases) {
        Operations::SanitizeSupportSwitch = c.sanitizeSwitch;
        Operations::DirectAccessSanitizeSupportSwitch = c.directSwitch;
        root_->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family));
        commands();
        Sanitize sanitize(drive);
        EXPECT_FALSE(sanitize.IsDirectSanitizeAllowed()) << c.what;
        EXPECT_FALSE(sanitize.IsSanitizeSupported()) << c.what;
        EXPECT_EQ(EraseProgress(sanitize), kUntouched) << c.what;
        EXPECT_TRUE(commands().empty()) << c.what;
    }

    Operations::SanitizeSupportSwitch = 1;
    Operations::DirectAccessSanitizeSupportSwitch = 1;
    // With both switches on and the Gratchel family, the direct path opens again for the same
    // drive.
    root_->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL));
    Sanitize allowed(drive);
    EXPECT_TRUE(allowed.IsSanitizeSupported());

    // A SAS logical interface is outside the direct path, even with every gate open.
    drive.AddAttribute(Attribute(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_LOGICAL));
    Sanitize otherInterface(drive);
    EXPECT_FALSE(otherInterface.IsSanitizeSupported());
    EXPECT_EQ(EraseProgress(otherInterface), kUntouched);
}

TEST_F(SanitizeStatus, BothSwitchesAreAddressedByTheirAttributesAndStartOn)
{
    // Each switch is found by its capability-mask attribute name. Its row must point at the same
    // global the code reads and be enabled by default.
    const auto* sanitize = Operations::FindCapabilityMaskSwitch(ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT);
    const auto* direct = Operations::FindCapabilityMaskSwitch(ATTR_NAME_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT);
    ASSERT_NE(sanitize, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(sanitize->enableValue, ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_ENABLE);
    EXPECT_STREQ(sanitize->disableValue, ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_DISABLE);
    EXPECT_EQ(sanitize->state, &Operations::SanitizeSupportSwitch);
    EXPECT_STREQ(direct->enableValue, ATTR_VALUE_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT_ENABLE);
    EXPECT_STREQ(direct->disableValue, ATTR_VALUE_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT_DISABLE);
    EXPECT_EQ(direct->state, &Operations::DirectAccessSanitizeSupportSwitch);
    for (const auto* row : {sanitize, direct}) {
        EXPECT_TRUE(row->publishedDefaultEnabled);
        EXPECT_EQ(*row->state, 1) << "on at load";
    }
}

// ---------------------------------------------------------- allow list

TEST_F(SanitizeStatus, TheAllowListIsMatchedAfterTheVendorPrefixOnly)
{
    // Entry 4 is a sample model from the list. The drive has no vendor page, so the allow list
    // alone decides.
    const std::string listed = Operations::SanitizeAllowList[4];
    Sanitize sanitize(sas(6, disk()));
    ASSERT_FALSE(sanitize.IsVendorPagePresent());
    EXPECT_TRUE(sanitize.IsWhitelistedDrive(listed));
    // After a three-character "XQ " prefix, trailing spaces or NULs are ignored. Without the
    // prefix, the bare model still matches, but padding it does not.
    EXPECT_TRUE(sanitize.IsWhitelistedDrive("XQ " + listed + "      "));
    EXPECT_TRUE(sanitize.IsWhitelistedDrive("XQ " + listed + std::string(3, '\0')));
    EXPECT_FALSE(sanitize.IsWhitelistedDrive(listed + "   ")) << "trimmed only after the prefix";
    EXPECT_FALSE(sanitize.IsWhitelistedDrive("XQ" + listed));
    EXPECT_FALSE(sanitize.IsWhitelistedDrive(""));
    EXPECT_FALSE(sanitize.IsWhitelistedDrive("XQ "));

    sim::ScsiDiskSettings settings = disk();
    settings.sanitizeActions = {3};
    Sanitize withPage(sas(7, settings));
    // A drive that has the vendor page is accepted whatever its model.
    EXPECT_TRUE(withPage.IsWhitelistedDrive("ANY MODEL"));
}

TEST(SanitizeAllowList, NineteenModelsOfTwoLettersFourDigitsFiveLetters)
{
    size_t count = 0;
    // The list ends at its first empty string. Each entry is checked to be two capitals, four
    // digits and five capitals, 11 characters in all.
    for (const std::string* entry = Operations::SanitizeAllowList; !entry->empty(); ++entry, ++count) {
        ASSERT_EQ(entry->size(), 11u) << *entry;
        for (size_t i = 0; i < 11; ++i) {
            const char c = (*entry)[i];
            EXPECT_TRUE((i >= 2 && i < 6) ? (c >= '0' && c <= '9') : (c >= 'A' && c <= 'Z')) << *entry;
        }
    }
    EXPECT_EQ(count, 19u);
}

}  // namespace
