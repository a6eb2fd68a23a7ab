#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flash/flash_fixture.h"
#include "os_common/flash/DiskFlashTask.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "platform/file.h"

namespace {

using Ostrel::DiskFlashTask;

// WRITE BUFFER mode bits of a drive's mode mask.
constexpr uint32_t kMode07 = 0x08;
constexpr uint32_t kMode05 = 0x10;
constexpr uint32_t kMode0E = 0x01 | 0x02;

const std::string kRebootText = "Deferred flashes will be performed on next system reboot";
const std::string kImmediateText = "NDU flashing completed successfully";
const std::string kNotAllowed = "Cancelled queued flashes, if any\n\t";
const std::string kScriptFailed = "Pyrel flash failed\n\tDevice <D1> of type 4 failed to flash";
const std::string kDirectFailed = "Direct flash failed\n\tDevice <D1> of type 11 failed to flash";

// Standard INQUIRY data with the product revision at bytes 32-35.
std::vector<uint8_t> inquiryWith(std::string revision)
{
    std::vector<uint8_t> data(95, 0);
    revision.resize(4, ' ');
    std::memcpy(&data[32], revision.data(), 4);
    return data;
}

// IDENTIFY DEVICE data with the firmware revision in words 23-26, two
// characters a word, the first in the high byte.
std::vector<uint8_t> identifyWith(std::string revision)
{
    std::vector<uint8_t> data(512, 0);
    revision.resize(8, ' ');
    for (size_t i = 0; i < 8; i += 2) {
        data[46 + i] = static_cast<uint8_t>(revision[i + 1]);
        data[46 + i + 1] = static_cast<uint8_t>(revision[i]);
    }
    return data;
}

// A deferred-update status sense reply of the given size: the revision at
// bytes 88-91, and the script header's signature in front when asked.
std::vector<uint8_t> senseReply(const std::string& revision, bool signature = false, size_t size = 156)
{
    std::vector<uint8_t> reply(156, 0);
    if (signature) {
        const uint8_t header[] = {0x72, 0x42, 0x6C, 0x43};
        std::memcpy(reply.data(), header, sizeof header);
    }
    std::memcpy(&reply[88], revision.data(), std::min<size_t>(revision.size(), 4));
    reply.resize(size);
    return reply;
}

uint32_t readWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, &bytes.at(offset), sizeof value);
    return value;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Drives behind the array controller C1 (RAID mode, immediate drive flashing
// allowed) and the generic host bus adapter H1, flashed with a disk image of
// 4096 bytes and version 1.00, the component description's version.
class DiskFlashTaskTest : public flashtest::FlashFixture {
public:
    // The case tables below build their machines through these.
    using FlashFixture::api;

    void SetUp() override
    {
        FlashFixture::SetUp();
        controller("C1");
        api.set("C1", api.CtrlAttrControllerMode, api.CtrlAttrControllerModeValueQj);
        api.set("C1", api.CtrlAttrImmediate, "1");
        hba("H1");
        setImage(std::string(4096, 'i'));
    }

    void setImage(const std::string& bytes, const std::string& version = "1.00")
    {
        addImage(flashtest::firmwareFileName("disk", "MODEL1", version), bytes);
    }

    void removeImage()
    {
        const std::string name = flashtest::firmwareFileName("disk", "MODEL1", "1.00");
        _wremove((u"C:\\fw\\" + std::u16string(name.begin(), name.end())).c_str());
    }

    // A maker's SAS (or the given interface) drive at revision 0.90, SPC-4,
    // activating new microcode at once, that reports revision 1.00 once an
    // image is downloaded to it, with the usable modes of the mask.
    void disk(const std::string& id, const std::string& parent, uint32_t modeMask,
              const std::string& interface = "")
    {
        modelDrive(id, parent, "MODEL1", "0.90", interface);
        api.set(id, api.PhysicalDriveAttrSerialNumber, "SN-" + id);
        api.set(id, api.PhysicalDriveAttrSPCRev, "6");
        api.set(id, api.PhysicalDriveAttrTFWDL, "0");
        api.set(id, api.PhysicalDriveAttrActivateUcode, "0");
        api.set(id, api.PhysicalDriveAttrImmediate, "1");
        api.set(id, api.PhysicalDriveAttrFastWrBufModes, std::to_string(modeMask));
        haltest::StorageApiDouble::Device& device = api.device(id);
        device.inquiry = inquiryWith("0.90");
        device.identify = identifyWith("0.90");
        device.revisionAfterDownload = "1.00";
    }

    // The same, typed as a drive outside the RAID product line.
    void plainDisk(const std::string& id, const std::string& parent, uint32_t modeMask,
                   const std::string& interface = "")
    {
        disk(id, parent, modeMask, interface);
        api.set(id, api.AttrType, api.NonKorvexDriveAttrNameType);
    }

protected:
    void setKind(const std::string& id, int32_t kind) { static_cast<hal::FlashDeviceBase*>(node(id))->flashKind = kind; }

    // A task over the devices, run on the task pool's worker.
    std::unique_ptr<DiskFlashTask> flash(const std::vector<std::string>& ids)
    {
        auto task = makeTask<DiskFlashTask>(ids);
        EXPECT_TRUE(runOnPool({task.get()}));
        return task;
    }

    // The text with "<id>" replaced by that device's display name.
    std::string withNames(std::string text)
    {
        for (const char* id : {"D1", "D2", "C1"}) {
            const std::string mark = std::string("<") + id + ">";
            if (contains(text, mark)) {
                text = replaceAll(text, mark, node(id)->getDisplayName());
            }
        }
        return text;
    }

    // The flash commands sent, with their mode or status value.
    std::vector<std::string> flashCommands() const
    {
        std::vector<std::string> sent;
        for (const auto& command : api.commands) {
            const std::string when = command.activate ? " immediate" : " deferred";
            if (command.name == "BMIC_WriteDeferredUpdate") {
                sent.push_back("write script");
            } else if (command.name == "BMIC_SetDeferredUpdateStatus") {
                char text[32];
                std::snprintf(text, sizeof text, "status 0x%X", command.mode);
                sent.push_back(text);
            } else if (command.name == "BMIC_SenseDeferredUpdateStatus") {
                sent.push_back("sense");
            } else if (command.name == "SCSI_WriteBuffer") {
                sent.push_back("write buffer " + std::to_string(command.mode) + when);
            } else if (command.name == "ATA_DownloadMicrocode") {
                sent.push_back("download microcode " + std::to_string(command.mode) + when);
            }
        }
        return sent;
    }

    // The bytes of the last script written to the controller.
    std::vector<uint8_t> lastScript() const
    {
        for (auto command = api.commands.rbegin(); command != api.commands.rend(); ++command) {
            if (command->name == "BMIC_WriteDeferredUpdate") {
                return command->bytes;
            }
        }
        ADD_FAILURE() << "no script written";
        return {};
    }
};

// One drive flash: the machine around drive D1, its flash kind, the options
// given, and what the task must end with.
struct DriveCase {
    const char* name;
    std::function<void(DiskFlashTaskTest&)> machine;
    int32_t kind;
    int32_t status;
    std::string message;  // "<D1>" stands for the drive's display name
    std::vector<std::string> commands;
    std::vector<std::string> logLines;      // in the engineering log, in this order
    std::vector<std::string> absentLines = {};  // nowhere in it
    std::vector<std::string> options = {};
};

void PrintTo(const DriveCase& c, std::ostream* out)
{
    *out << c.name;
}

class DriveOutcome : public DiskFlashTaskTest, public testing::WithParamInterface<DriveCase> {
};

std::string caseName(const testing::TestParamInfo<DriveCase>& info)
{
    return info.param.name;
}

TEST_P(DriveOutcome, EndsInItsStatusAndMessage)
{
    const DriveCase& c = GetParam();
    c.machine(*this);
    build();
    setKind("D1", c.kind);
    if (!c.options.empty()) {
        giveOptions(c.options);
    }

    const auto task = flash({"D1"});
    EXPECT_EQ(task->status, c.status);
    EXPECT_EQ(task->getStatusMessage(), withNames(c.message));
    EXPECT_EQ(flashCommands(), c.commands);
    const std::string log = engineeringLog();
    size_t from = 0;
    for (const std::string& expected : c.logLines) {
        const std::string line = withNames(expected);
        const size_t at = log.find(line, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        from = at == std::string::npos ? from : at + line.size();
    }
    for (const std::string& line : c.absentLines) {
        EXPECT_FALSE(contains(log, line)) << line;
    }
}

// Script route: drive D1 of an array behind C1, modes 0x07 (and 0x05).
void arrayDrive(DiskFlashTaskTest& t, uint32_t modeMask = kMode07)
{
    t.disk("D1", "C1", modeMask);
}

std::function<void(DiskFlashTaskTest&)> arrayDriveWithSense(std::vector<uint8_t> reply)
{
    return [reply](DiskFlashTaskTest& t) {
        arrayDrive(t);
        t.api.device("D1").statusSense = reply;
    };
}

const std::vector<std::string> kQueued = {"write script", "status 0x2", "sense"};
// The image lookup logs its file between the build line and its result.
const std::string kBuildDeferred = "Build deferred mode 0x07 DDFF buffer: ";
const std::string kBuildImmediate = "Build immediate mode 0x07 DDFF buffer: ";
const std::string kQueuedLines = "success\nWrite DDFF buffer to disk : success\nSet DDFF buffer state to PENDING : success\n";

INSTANTIATE_TEST_SUITE_P(
    ScriptRoute, DriveOutcome,
    testing::Values(
        DriveCase{"DeferredConfirmedByTheStatusSense", arrayDriveWithSense(senseReply("1.00")), 1, 21, kRebootText,
                  kQueued, {kBuildDeferred, kQueuedLines + "Deferred DDFF flash queued successfully\n"}},
        DriveCase{"DeferredSenseOfNinetyTwoBytesIsEnough", arrayDriveWithSense(senseReply("1.00", false, 92)), 1, 21,
                  kRebootText, kQueued, {"Deferred DDFF flash queued successfully\n"}},
        DriveCase{"DeferredSenseShowingTheScriptHeaderStillSucceeds",
                  arrayDriveWithSense(senseReply("1.00", true)), 1, 21, kRebootText, kQueued, {kBuildDeferred, kQueuedLines},
                  {"Deferred DDFF flash queued"}},
        DriveCase{"DeferredSenseWithAnotherRevisionStillSucceeds", arrayDriveWithSense(senseReply("0.90")), 1, 21,
                  kRebootText, kQueued, {kBuildDeferred, kQueuedLines}, {"Deferred DDFF flash queued"}},
        DriveCase{"DeferredSenseTruncated", arrayDriveWithSense(senseReply("1.00", false, 91)), 1, 140,
                  "Unexpected error\n\tDevice D1 of type 4 truncated SenseDeferredUpdateStatus buffer", kQueued, {}},
        DriveCase{"DeferredSenseFails", [](DiskFlashTaskTest& t) { arrayDrive(t); }, 1, 130,
                  "Command failed\n\tDevice D1 of type 4 failed BMIC SenseDeferredUpdateStatus", kQueued, {}},
        DriveCase{"ScriptWriteFailureStopsBeforeTheNextMode",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t, kMode07 | kMode05);
                      t.api.failing = {"BMIC_WriteDeferredUpdate"};
                  },
                  1, 130, "Command failed\n\tDevice D1 of type 4 failed BMIC WriteDeferredUpdate", {"write script"},
                  {"Write DDFF buffer to disk : failure\n"}, {"mode 0x05"}},
        DriveCase{"ModeLoopGoesOnAfterAFailedPendingMark",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t, kMode07 | kMode05);
                      t.api.device("D1").statusSense = senseReply("1.00");
                      t.api.failingCall["BMIC_SetDeferredUpdateStatus"] = 1;
                  },
                  1, 21, kRebootText, {"write script", "status 0x2", "write script", "status 0x2", "sense"},
                  {kBuildDeferred,
                   "success\nWrite DDFF buffer to disk : success\nSet DDFF buffer state to PENDING : failure\n"
                   "Build deferred mode 0x05 DDFF buffer: ",
                   kQueuedLines + "Deferred DDFF flash queued successfully\n"}},
        DriveCase{"PendingMarkFailsInEveryMode",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.failing = {"BMIC_SetDeferredUpdateStatus"};
                  },
                  1, 107, kScriptFailed, {"write script", "status 0x2", "status 0x8"},
                  {"Set DDFF buffer state to PENDING : failure\n", "DDFF_HEADER", "DDFF_SCSI_INST (1 of"}},
        DriveCase{"ImmediateConfirmed",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.device("D1").inquiry = inquiryWith("1.00");
                  },
                  0, 20, kImmediateText, {"write script", "status 0x2"},
                  {kBuildImmediate, kQueuedLines + "Immediate DDFF flash confirmed successfully\n"}},
        DriveCase{"ImmediateUnconfirmedMayActivateOnReboot", [](DiskFlashTaskTest& t) { arrayDrive(t); }, 0, 101,
                  kRebootText, {"write script", "status 0x2"},
                  {"Immediate DDFF flash confirmation failed, firmware may activate on reboot\n"}},
        DriveCase{"ImmediateUnconfirmedOnADriveThatActivatesAtOnceFails",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.set("D1", t.api.PhysicalDriveAttrActivateUcode, "1");
                  },
                  0, 107, kScriptFailed, {"write script", "status 0x2", "status 0x8"},
                  {"Immediate DDFF flash confirmation failed\n", "DDFF_HEADER"}},
        DriveCase{"ScriptBuildFailure",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.set("D1", t.api.PhysicalDriveAttrModel, "XQ M1");
                  },
                  1, 107,
                  "Pyrel flash failed\n\tError when building Pyrel object\nReceived a string with an invalid length\n\t"
                  "Invalid size of attribute model from disk: There needs to be more than 8 characters for vendor "
                  "and product ID",
                  {}, {kBuildDeferred, "failure\n"}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    DirectRoute, DriveOutcome,
    testing::Values(
        DriveCase{"PlainDriveImmediateConfirmed", [](DiskFlashTaskTest& t) { t.plainDisk("D1", "H1", kMode07); }, 0,
                  20, kImmediateText, {"write buffer 7 immediate"},
                  {"Start direct immediate mode 0x07 flash : success\nImmediate flash confirmed successfully\n"}},
        DriveCase{"PlainDriveBehindAnArrayControllerNeverTakesTheScript",
                  [](DiskFlashTaskTest& t) { t.plainDisk("D1", "C1", kMode0E); }, 1, 21, kRebootText,
                  {"write buffer 14 deferred"}, {"Start direct deferred mode 0x0E flash : success\n"}},
        DriveCase{"ArrayDriveMarkedBeforeAndAfterInRaidMode",
                  [](DiskFlashTaskTest& t) {
                      t.disk("D1", "C1", kMode07);
                      t.api.set("C1", t.api.CtrlAttrFlashDirect, "1");
                  },
                  0, 20, kImmediateText, {"status 0x8", "write buffer 7 immediate", "status 0x100000"},
                  {"Immediate flash confirmed successfully\n"}},
        DriveCase{"ArrayDriveOutsideRaidModeGetsNoCompletionMark",
                  [](DiskFlashTaskTest& t) {
                      t.disk("D1", "C1", kMode07);
                      t.api.set("D1", t.api.PhysicalDriveAttrType, t.api.PhysicalDriveAttrTypeValueHba);
                      t.api.set("C1", t.api.CtrlAttrControllerMode, t.api.CtrlAttrControllerModeValueMixed);
                  },
                  0, 20, kImmediateText, {"status 0x8", "write buffer 7 immediate"}, {}},
        DriveCase{"ArrayDriveDeferred",
                  [](DiskFlashTaskTest& t) {
                      t.disk("D1", "C1", kMode0E);
                      t.api.set("D1", t.api.PhysicalDriveAttrType, t.api.PhysicalDriveAttrTypeValueHba);
                  },
                  1, 21, kRebootText, {"status 0x8", "write buffer 14 deferred"}, {}},
        DriveCase{"ImmediateUnconfirmedMayActivateOnReboot",
                  [](DiskFlashTaskTest& t) {
                      t.plainDisk("D1", "H1", kMode07);
                      t.api.device("D1").revisionAfterDownload.clear();
                  },
                  0, 101, kRebootText, {"write buffer 7 immediate"},
                  {"Immediate flash confirmation failed, firmware may activate on reboot\n"}},
        DriveCase{"ImmediateUnconfirmedOnAnSpc3DriveFailsEveryMode",
                  [](DiskFlashTaskTest& t) {
                      t.plainDisk("D1", "H1", kMode07 | kMode05);
                      t.api.set("D1", t.api.PhysicalDriveAttrSPCRev, "5");
                      t.api.device("D1").revisionAfterDownload.clear();
                  },
                  0, 107, kDirectFailed, {"write buffer 7 immediate", "write buffer 5 immediate"},
                  {"Immediate flash confirmation failed\n", "Immediate flash confirmation failed\n"},
                  {"Quiesce disk"}},
        DriveCase{"ModeLoopFirstDownloadFailsNextSucceeds",
                  [](DiskFlashTaskTest& t) {
                      t.plainDisk("D1", "H1", kMode07 | kMode05);
                      t.api.failingCall["SCSI_WriteBuffer"] = 1;
                  },
                  0, 20, kImmediateText, {"write buffer 7 immediate", "write buffer 5 immediate"},
                  {"Start direct immediate mode 0x07 flash : failure\n"
                   "Start direct immediate mode 0x05 flash : success\n"}},
        DriveCase{"SataDeferredModeFourteenActivatesAtThePowerCycle",
                  [](DiskFlashTaskTest& t) {
                      t.plainDisk("D1", "C1", kMode0E, t.api.PhysicalDriveAttrInterfaceValueSATA);
                  },
                  1, 21, "Deferred flashes will be performed on next system power cycle",
                  {"write buffer 14 deferred"}, {}},
        DriveCase{"SataDownloadsFailWithTheQuiesceAdvice",
                  [](DiskFlashTaskTest& t) {
                      t.plainDisk("D1", "C1", kMode0E, t.api.PhysicalDriveAttrInterfaceValueSATA);
                      t.api.failing = {"SCSI_WriteBuffer"};
                  },
                  1, 107, kDirectFailed, {"write buffer 14 deferred"},
                  {"Start direct deferred mode 0x0E flash : failure\n"
                   "Quiesce disk before retrying flash, or perform flash offline\n"}}),
    caseName);

void sataBehindHba(DiskFlashTaskTest& t, uint32_t modeMask)
{
    t.plainDisk("D1", "H1", modeMask, t.api.PhysicalDriveAttrInterfaceValueSATA);
}

const std::string kMicrocode7 = "download microcode 7 immediate";
const std::string kMicrocode3 = "download microcode 3 immediate";

INSTANTIATE_TEST_SUITE_P(
    SataBehindHba, DriveOutcome,
    testing::Values(
        DriveCase{"RecordModeSevenIsSubcommandThree", [](DiskFlashTaskTest& t) { sataBehindHba(t, kMode07); }, 0,
                  20, kImmediateText, {kMicrocode3}, {"Start direct immediate mode 0x03 flash : success\n"}},
        DriveCase{"AFailedDownloadIsRepeated",
                  [](DiskFlashTaskTest& t) {
                      sataBehindHba(t, kMode05);
                      t.api.failingCall["ATA_DownloadMicrocode"] = 1;
                  },
                  0, 20, kImmediateText, {kMicrocode7, kMicrocode7},
                  {"Start direct immediate mode 0x07 flash : success\nImmediate flash confirmed successfully\n"}},
        DriveCase{"ThreeFailuresMoveOnToTheNextMode",
                  [](DiskFlashTaskTest& t) {
                      sataBehindHba(t, kMode05 | kMode07);
                      t.api.failing = {"ATA_DownloadMicrocode"};
                  },
                  0, 107, kDirectFailed, {kMicrocode7, kMicrocode7, kMicrocode7, kMicrocode3, kMicrocode3, kMicrocode3},
                  {"Start direct immediate mode 0x07 flash : failure\n"
                   "Start direct immediate mode 0x03 flash : failure\n"
                   "Quiesce disk before retrying flash, or perform flash offline\n"}}),
    caseName);

void badAssociate(DiskFlashTaskTest& t)
{
    arrayDrive(t);
    t.api.device("D1").statusSense = senseReply("1.00");
    t.api.add("L1", "C1", t.api.LunAttrNameType);
    t.api.set("L1", t.api.LunAttrStatus, "FAILED");
    t.api.associate("D1", "L1");
}

void serialChanges(DiskFlashTaskTest& t)
{
    arrayDrive(t);
    t.api.onReenumerateDevice = [&t](const std::string& id) {
        t.api.set(id, t.api.PhysicalDriveAttrSerialNumber, "SN-NEW");
    };
}

std::function<void(DiskFlashTaskTest&)> bufferSize(const std::string& size)
{
    return [size](DiskFlashTaskTest& t) {
        arrayDrive(t);
        t.api.device("D1").statusSense = senseReply("1.00");
        t.api.set("D1", t.api.PhysicalDriveAttrDevBufSize, size);
    };
}

const std::string kDegraded = kNotAllowed + "Usually this is because an Array/LUN has become degraded.";
const std::string kSerialChanged = kNotAllowed + "The device's serial number has changed.";

INSTANTIATE_TEST_SUITE_P(
    Checks, DriveOutcome,
    testing::Values(
        DriveCase{"SerialNumberChanged", serialChanges, 1, 103, kSerialChanged, {},
                  {"Device <D1> serial number mismatch: expected <SN-D1> but was <SN-NEW>\n"}},
        DriveCase{"TheOptionDoesNotCoverTheSerialNumber", serialChanges, 1, 103, kSerialChanged, {}, {}, {},
                  {"/force-ignore-bad-dev-status"}},
        DriveCase{"DeviceVanished",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.onReenumerateDevice = [&t](const std::string& id) { t.api.remove(id); };
                  },
                  1, 103, kNotAllowed + "Device is no longer detected on system.", {},
                  {"is no longer detected on system\n"}},
        DriveCase{"AssociateStatusBad", badAssociate, 1, 103, kDegraded, {}, {"associate is now FAILED\n"}},
        DriveCase{"AssociatedSubtreeStatusBad",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.add("L1", "C1", t.api.LunAttrNameType);
                      t.api.associate("D1", "L1");
                      t.disk("D2", "L1", kMode07);
                      t.api.set("D2", t.api.PhysicalDriveAttrStatus, "FAILED");
                  },
                  1, 103, kDegraded, {}, {"associate is now FAILED\n"}},
        DriveCase{"AssociateStatusIgnoredWithTheOption", badAssociate, 1, 21, kRebootText, kQueued,
                  {"associate is now FAILED, ignoring...\n"}, {}, {"/force-ignore-bad-dev-status"}},
        DriveCase{"BufferSizeNotANumberIsNoLimit", bufferSize("big"), 1, 21, kRebootText, kQueued, {}},
        DriveCase{"BufferSizeEqualToTheImagePasses", bufferSize("4096"), 1, 21, kRebootText, kQueued, {}},
        DriveCase{"BufferOneByteTooSmall", bufferSize("4095"), 1, 150,
                  "Internal error\n\tDevice D1 buffer size of 4095 is too small for FW image of size 4096", {}, {}},
        DriveCase{"ImageVersionDiffersFromTheComponent",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.removeImage();
                      t.setImage(std::string(4096, 'i'), "2.00");
                  },
                  1, 150,
                  "Internal error\n\tFirmware file version mismatch with configuration XML file\n"
                  "Expecting 1.00 but was 2.00",
                  {}, {}},
        DriveCase{"NoUsableModeForDeferred",
                  [](DiskFlashTaskTest& t) {
                      arrayDrive(t);
                      t.api.set("D1", t.api.PhysicalDriveAttrFastWrBufModes, "0");
                  },
                  1, 140, "Unexpected error\n\tno Write Buffer modes available for online deferred flash", {}, {}},
        DriveCase{"NoUsableModeForImmediate",
                  [](DiskFlashTaskTest& t) { t.plainDisk("D1", "H1", 0); }, 0, 140,
                  "Unexpected error\n\tno Write Buffer modes available for online immediate flash", {}, {}}),
    caseName);

TEST_F(DiskFlashTaskTest, ScriptIsBuiltForTheDriveAndItsImage)
{
    arrayDrive(*this);
    api.device("D1").statusSense = senseReply("1.00");
    build();
    setKind("D1", 1);
    EXPECT_EQ(flash({"D1"})->status, 21);

    const std::vector<uint8_t> script = lastScript();
    ASSERT_GE(script.size(), 204u);
    EXPECT_EQ(readWord(script, 0), 0x436C4272u);
    const uint32_t dataOffset = readWord(script, 36);
    EXPECT_EQ(readWord(script, 40), 4096u);
    EXPECT_EQ(script.size(), dataOffset + 4096u);
    EXPECT_EQ(std::string(script.end() - 4096, script.end()), std::string(4096, 'i'));
    // Deferred: the request does not ask for an immediate update.
    EXPECT_EQ(readWord(script, 92 + 4) & 0x10, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&script[92 + 8]), 12), "ZK100234.xml");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&script[92 + 40]), 4), "1.00");
}

TEST_F(DiskFlashTaskTest, ScriptSizeLimitFollowsTheController)
{
    // 25 chunks of 32768 bytes make 31 instructions, too many for 1024 bytes;
    // within it the chunks grow until 20 instructions remain.
    setImage(std::string(25 * 32768, 'i'));
    struct Case {
        const char* value;
        uint32_t instructions;
    };
    const Case cases[] = {{"0", 20}, {"", 31}, {"1", 31}};
    arrayDrive(*this);
    api.device("D1").statusSense = senseReply("1.00");
    build();
    setKind("D1", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        api.set("C1", api.CtrlAttr4KiBPyrel, c.value);
        EXPECT_EQ(flash({"D1"})->status, 21);
        const std::vector<uint8_t> script = lastScript();
        ASSERT_GE(script.size(), 204u);
        EXPECT_EQ(readWord(script, 36), 204 + 40 * c.instructions);
        EXPECT_EQ(script.size(), 204 + 40 * c.instructions + 25 * 32768u);
    }
}

TEST_F(DiskFlashTaskTest, OnlyDrivesAreFlashed)
{
    arrayDrive(*this);
    build();
    const auto task = flash({"C1"});
    EXPECT_EQ(task->status, 150);
    EXPECT_EQ(task->getStatusMessage(), withNames("Internal error\n\tDevice <C1> of type 10 is not a flashable device"));
}

TEST_F(DiskFlashTaskTest, DrivesOfOneTaskKeepTheWorstOutcome)
{
    arrayDrive(*this);
    api.device("D1").statusSense = senseReply("1.00");
    plainDisk("D2", "H1", kMode07);
    api.failing = {"SCSI_WriteBuffer"};
    build();
    setKind("D1", 1);
    setKind("D2", 0);

    const auto task = flash({"D1", "D2"});
    EXPECT_EQ(task->status, 107);
    EXPECT_EQ(task->getStatusMessage(), withNames("Direct flash failed\n\tDevice <D2> of type 11 failed to flash"));
    EXPECT_EQ(flashCommands(),
              (std::vector<std::string>{"write script", "status 0x2", "sense", "write buffer 7 immediate"}));
    EXPECT_EQ(logger->getCount(ComponentLogger::countRebootNeeded), 1);
    EXPECT_EQ(logger->getCount(ComponentLogger::countFailed), 1);
}

TEST_F(DiskFlashTaskTest, PowerCycleOutcomeHasItsOwnCounter)
{
    plainDisk("D1", "C1", kMode0E, api.PhysicalDriveAttrInterfaceValueSATA);
    build();
    setKind("D1", 1);
    EXPECT_EQ(flash({"D1"})->status, 21);
    EXPECT_EQ(logger->getCount(ComponentLogger::countPowerCycleNeeded), 1);
    EXPECT_EQ(logger->getCount(ComponentLogger::countRebootNeeded), 0);
}

} // namespace
