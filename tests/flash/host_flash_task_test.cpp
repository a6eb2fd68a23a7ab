/*
 * Tests HostFlashTask, which flashes array controllers and SEPs, over the fixture's
 * storage-interface double. The tests check device grouping by controller, controller and SEP
 * downloads with their statuses, heartbeat time-outs around downloads, and pausing hot-plug events
 * around SEP downloads. They also cover the decision on the boot-strap downshift byte and its
 * checksum write, and the choice of a fixed image for a listed controller and SEP pair. The listed
 * ids and images come from tables in Operations, which the helpers read when called. Most tests
 * run a task on the pool through run() and then inspect the recorded commands, the bytes they
 * carried, and the engineering log and host text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flash/flash_fixture.h"
#include "os_common/flash/HostFlashTask.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameRows.h"
#include "velk/operations/identity/HostFlashProductData.h"

namespace {

using Ostrel::HostFlashTask;

// A listed controller subsystem id, and the controller and SEP product of the
// fixed-image row.
// (Read when called: the tables belong to another translation unit.)
std::string downshiftId()
{
    // The first listed subsystem id. The data test at the end checks there are exactly two listed
    // ids.
    return Operations::downshiftSubsystemIds.front();
}

std::string fixedImageId()
{
    // associatedSepImages maps a (controller subsystem id, SEP product) pair to an image file
    // name. The data test checks it has exactly one entry, so begin() is that entry.
    return Operations::associatedSepImages.begin()->first.first;
}

std::string fixedImageProduct()
{
    return Operations::associatedSepImages.begin()->first.second;
}

std::string fixedImageFile()
{
    return Operations::associatedSepImages.begin()->second;
}

const std::string deferredSuccess = "Deferred flashes will be performed on next system reboot";

// The message with its "%s" replaced by the device's name.
std::string withName(std::string message, const std::string& name)
{
    // Replaces only the first "%s"; a message without one is returned unchanged.
    if (const size_t at = message.find("%s"); at != std::string::npos) {
        message.replace(at, 2, name);
    }
    return message;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char keeps negative char values out of std::tolower, whose argument
        // must be representable as unsigned char or be EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Records, as the task runs, each heartbeat time-out it sets and each command
// the storage interface received before it, in one timeline.
class TimedHostFlashTask : public HostFlashTask {
public:
    using HostFlashTask::HostFlashTask;
    using HostFlashTask::beat;

    // Catches up on the commands received before recording the new time-out, so each time-out
    // appears after the commands sent under the previous one.
    uint64_t beat(double timeout) override
    {
        catchUp();
        timeline.push_back("timeout " + std::to_string(static_cast<int>(timeout)));
        return HostFlashTask::beat(timeout);
    }

    // Adds the commands received since the last entry.
    void catchUp()
    {
        // seen is the index of the first command not yet added, so each call appends only commands
        // received since the last one.
        for (; seen < api->commands.size(); ++seen) {
            timeline.push_back(api->commands[seen].name);
        }
    }

    // Must be set before the task runs, because catchUp reads through it; run() sets it in its
    // prepare step.
    haltest::StorageApiDouble* api = nullptr;
    std::vector<std::string> timeline;

private:
    size_t seen = 0;
};

class HostFlashTaskTest : public flashtest::FlashFixture {
protected:
    // An array controller whose cache is OK, of a subsystem id.
    void arrayController(const std::string& id, const std::string& subsystemId = "E0B1FF01")
    {
        controller(id);
        api.set(id, api.CtrlAttrSubSystemIdHex, subsystemId);
        api.set(id, api.CtrlCacheAttrStatus, api.CtrlCacheAttrStatusValueOk);
    }

    // The controllers' configured version is 1.00, so the default image matches it and any other
    // version fails with a version mismatch.
    void controllerImage(const std::string& version = "1.00")
    {
        addImage(flashtest::firmwareFileName("ctrl", "", version), "CTRL-IMAGE");
    }

    void sepImage() { addImage(flashtest::firmwareFileName("sep", "", "0200"), "SEP-IMAGE"); }

    // Runs a host task over the devices of the built tree on the pool and
    // answers it.
    template <typename Task = HostFlashTask>
    std::unique_ptr<Task> run(const std::vector<std::string>& ids,
                              const std::function<void(Task&)>& prepare = nullptr)
    {
        std::unique_ptr<Task> task = makeTask<Task>(ids);
        if (prepare) {
            prepare(*task);
        }
        EXPECT_TRUE(runOnPool({task.get()}));
        return task;
    }

    // The commands of the given names, as "name id".
    std::vector<std::string> commands(const std::set<std::string>& names) const
    {
        // Commands whose name is in the set, as "name id", in the order they were received.
        std::vector<std::string> found;
        for (const auto& command : api.commands) {
            if (names.count(command.name) != 0) {
                found.push_back(command.name + " " + command.id);
            }
        }
        return found;
    }

    // The bytes each command of the name carried, as text.
    std::vector<std::string> sentBytes(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& command : api.commands) {
            if (command.name == name) {
                found.emplace_back(command.bytes.begin(), command.bytes.end());
            }
        }
        return found;
    }

    std::string displayName(const std::string& id) { return node(id)->getDisplayName(); }
};

// C1 sorts before C2, and each controller is followed by its SEPs in id order. A1 comes before B1
// although B1 was added first.
TEST_F(HostFlashTaskTest, DevicesAreGroupedByControllerInControllerIdOrder)
{
    arrayController("C2");
    arrayController("C1");
    sep("B1", "C2", "SEP B");
    sep("A1", "C2", "SEP A");
    sep("D1", "C1", "SEP D");
    build();

    const auto task = makeTask<HostFlashTask>({"A1", "B1", "C1", "C2", "D1"});
    std::vector<std::string> order;
    for (const hal::DeviceBase* device : task->getDevices()) {
        order.push_back(device->getId());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"C1", "D1", "C2", "A1", "B1"}));
}

TEST_F(HostFlashTaskTest, ADeviceWithoutInterfaceStopsTheConstruction)
{
    arrayController("C0");
    build();
    // The root node is added to a set with C0. It has no interface, so the constructor itself
    // throws, and the message ends with a newline.
    hal::DeviceSet devices = setOf({"C0"});
    devices.insert(root());
    try {
        HostFlashTask task(devices, decoder, imageDirectory, &description, nullptr, logger.get(), &options);
        FAIL() << "constructed";
    } catch (const HostFlashTask::InternalErrorException& e) {
        EXPECT_EQ(std::string(e.what()), "Internal error\n\tInvalid NULL device node or HW interface\n");
    }
}

// One controller flash: what the interface is set to answer, the version of
// the image file, and the outcome.
struct ControllerCase {
    const char* what;
    std::function<void(haltest::StorageApiDouble&)> setup;
    const char* imageVersion;
    int32_t status;
    std::string message;  // "%s" stands for the controller's display name
    // The number of flashControllerFirmware commands expected, each carrying the image bytes.
    size_t downloads;
};

class ControllerOutcome : public HostFlashTaskTest, public testing::WithParamInterface<ControllerCase> {
};

const std::string failedController = "Flash failed\n\tDevice %s of type 10 failed to flash";

void refusedDriver(haltest::StorageApiDouble& api, const std::string& name, const std::string& version)
{
    api.set("C0", api.CtrlAttrDriverName, name);
    api.set("C0", api.CtrlAttrDriverVersion, version);
}

// An ordinary controller flash downloads the image twice and ends deferred. failingCall[name] = n
// fails that call's nth use, so a refusal of the first download leaves one download and a refusal
// of the second leaves two. Only the exact driver name with "Pass 1" blocks the flash: another
// case of the name or another pass proceeds. An image version other than 1.00 and a vanished
// controller stop before any download.
INSTANTIATE_TEST_SUITE_P(
    HostFlashTask, ControllerOutcome,
    testing::Values(
        ControllerCase{"downloaded twice", nullptr, "1.00", 21, deferredSuccess, 2},
        ControllerCase{"first download refused",
                       [](auto& api) { api.failingCall["flashControllerFirmware"] = 1; }, "1.00", 107,
                       failedController, 1},
        ControllerCase{"second download refused",
                       [](auto& api) { api.failingCall["flashControllerFirmware"] = 2; }, "1.00", 107,
                       failedController, 2},
        ControllerCase{"refused driver", [](auto& api) { refusedDriver(api, "XqCISSS3.sys", "100.18.2.64 Pass 1"); },
                       "1.00", 107, "Flash failed", 0},
        ControllerCase{"driver name in other case",
                       [](auto& api) { refusedDriver(api, "xqcisss3.sys", "100.18.2.64 Pass 1"); }, "1.00", 21,
                       deferredSuccess, 2},
        ControllerCase{"other driver pass",
                       [](auto& api) { refusedDriver(api, "XqCISSS3.sys", "100.18.2.64 Pass 2"); }, "1.00", 21,
                       deferredSuccess, 2},
        ControllerCase{"image of another version", nullptr, "2.00", 150,
                       "Internal error\n\tFirmware file version mismatch with configuration XML file\n"
                       "Expecting 1.00 but was 2.00",
                       0},
        ControllerCase{"controller vanished", [](auto& api) { api.remove("C0"); }, "1.00", 103,
                       "Cancelled queued flashes, if any\n\tDevice is no longer detected on system.", 0}));

TEST_P(ControllerOutcome, EndsInItsStatusAndMessage)
{
    const ControllerCase& c = GetParam();
    SCOPED_TRACE(c.what);
    arrayController("C0");
    controllerImage(c.imageVersion);
    build();
    const std::string name = displayName("C0");
    if (c.setup) {
        // setup runs after build() but before the task exists, so its changes are what the task
        // sees.
        c.setup(api);
    }
    const auto task = run({"C0"});
    const std::string message = withName(c.message, name);
    EXPECT_EQ(task->status, c.status);
    EXPECT_EQ(task->getStatusMessage(), message);
    EXPECT_EQ(sentBytes("flashControllerFirmware"), std::vector<std::string>(c.downloads, "CTRL-IMAGE"));
    // Only the blocked-driver case ends in 107 with no download, and the driver notice must appear
    // in the host text then and only then.
    const bool refused = c.downloads == 0 && c.status == 107;
    EXPECT_EQ(host().find("This component cannot be installed with the Windows XQCISSS3.sys driver version "
                          "100.18.2.64.  Please update the XQCISSS3.sys driver and restart the operating system "
                          "before installing this component\n") != std::string::npos,
              refused);
}

TEST_F(HostFlashTaskTest, DownloadsRunUnderTheLongTimeoutAndTheShortOneFollows)
{
    arrayController("C0");
    sep("S0", "C0", "SEP S");
    controllerImage();
    sepImage();
    build();
    // prepare gives the task the double, so its beat override can read the commands received.
    const auto task = run<TimedHostFlashTask>({"C0", "S0"}, [this](TimedHostFlashTask& t) { t.api = &api; });
    // Adds the commands sent after the last time-out, so a trailing resume or download is checked
    // too.
    task->catchUp();
    EXPECT_EQ(task->status, 21);

    // Every download runs under the long time-out; the first time-out set
    // after a device's downloads is the short one.
    std::string current;
    bool afterDownload = false;
    int downloads = 0;
    for (const std::string& entry : task->timeline) {
        if (entry.rfind("timeout ", 0) == 0) {
            if (afterDownload) {
                EXPECT_EQ(entry, "timeout 30");
                afterDownload = false;
            }
            current = entry;
        } else if (entry == "flashControllerFirmware" || entry == "flashSepFirmware") {
            EXPECT_EQ(current, "timeout 600") << entry;
            afterDownload = true;
            ++downloads;
        } else if (entry == "resume") {
            // A resume of hot-plug events must come after a short time-out has been set, not under
            // the long one.
            EXPECT_EQ(current, "timeout 30") << "the hot-plug events resume after the download";
        }
    }
    // Three downloads: the controller's two and the SEP's one. afterDownload being false shows a
    // time-out followed the last download.
    EXPECT_EQ(downloads, 3);
    EXPECT_FALSE(afterDownload);
}

// One decision on the boot-strap downshift bytes: the byte the controller
// holds, what is below it, and the writes expected (offset, value).
struct DownshiftCase {
    const char* what;
    uint8_t downshift;
    int drives;
    int ssds;
    int seps;
    std::vector<std::pair<uint32_t, uint8_t>> writes;
};

class DownshiftDecision : public HostFlashTaskTest, public testing::WithParamInterface<DownshiftCase> {
};

// The two writes each decision can make, as (offset, value) pairs: set writes 2 and 0xFE at 0x7FD
// and 0x7FE, while cleared writes 0 to both.
const std::vector<std::pair<uint32_t, uint8_t>> downshiftSet = {{0x7FD, 2}, {0x7FE, 0xFE}};
const std::vector<std::pair<uint32_t, uint8_t>> downshiftCleared = {{0x7FD, 0}, {0x7FE, 0}};

// From these rows: a held 1 never changes. A 2 stays while qualifying and is cleared with nine
// drives or an SSD. A 0 is set with one to eight drives, no SSD and at most one SEP, and otherwise
// stays. Any other value is set when qualifying and cleared when not.
INSTANTIATE_TEST_SUITE_P(
    HostFlashTask, DownshiftDecision,
    testing::Values(DownshiftCase{"1 stays, qualifying", 1, 2, 0, 0, {}},
                    DownshiftCase{"1 stays, 9 drives", 1, 9, 0, 0, {}},
                    DownshiftCase{"2 stays while qualifying", 2, 2, 0, 1, {}},
                    DownshiftCase{"2 with 9 drives is cleared", 2, 9, 0, 0, downshiftCleared},
                    DownshiftCase{"2 with an SSD is cleared", 2, 1, 1, 0, downshiftCleared},
                    DownshiftCase{"0 with 8 drives and one SEP is set", 0, 8, 0, 1, downshiftSet},
                    DownshiftCase{"0 with one drive is set", 0, 1, 0, 0, downshiftSet},
                    DownshiftCase{"0 stays with an SSD", 0, 1, 1, 0, {}},
                    DownshiftCase{"0 stays without drives", 0, 0, 0, 0, {}},
                    DownshiftCase{"0 stays with two SEPs", 0, 2, 0, 2, {}},
                    DownshiftCase{"another value, qualifying, is set", 7, 3, 0, 0, downshiftSet},
                    DownshiftCase{"another value, not qualifying, is cleared", 0xFF, 1, 0, 2, downshiftCleared}));

TEST_P(DownshiftDecision, WritesTheBytesTheCountsCallFor)
{
    const DownshiftCase& c = GetParam();
    SCOPED_TRACE(c.what);
    arrayController("C0", downshiftId());
    for (int i = 0; i < c.drives; ++i) {
        // The first c.ssds drives get the SSD interface; the rest are SAS.
        drive("D" + std::to_string(i), "C0", i < c.ssds ? api.PhysicalDriveAttrInterfaceValueSSSAS
                                                         : api.PhysicalDriveAttrInterfaceValueSAS);
    }
    for (int i = 0; i < c.seps; ++i) {
        sep("S" + std::to_string(i), "C0", "SEP");
    }
    // Seeds the two boot-strap bytes the decision reads; 0x55 at 0x7FE keeps the checksum byte
    // distinct from every value written.
    api.device("C0").bootStrap[0x7FD] = c.downshift;
    api.device("C0").bootStrap[0x7FE] = 0x55;
    build();
    const auto task = makeTask<HostFlashTask>({"C0"});

    // Called directly, without running the task, so only the downshift commands are sent.
    task->setBootStrapDownshift(node("C0"));

    std::vector<std::pair<uint32_t, uint8_t>> writes;
    for (const auto& command : api.commands) {
        if (command.name == "writeBootStrap") {
            ASSERT_EQ(command.bytes.size(), 1u);
            // The command's mode holds the boot-strap offset written, and its one byte holds the
            // value.
            writes.emplace_back(command.mode, command.bytes[0]);
        }
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_NE(engineeringLog().find("Number of SSDs: " + std::to_string(c.ssds) + " Drives: " +
                                    std::to_string(c.drives) + " SEPs: " + std::to_string(c.seps) + "\n"),
              std::string::npos)
        << engineeringLog();
}

// The second write, to the checksum, fails. A third write puts the old byte 0 back at 0x7FD, and
// 0x7FE keeps 0x55.
TEST_F(HostFlashTaskTest, AFailedChecksumWritePutsTheOldDownshiftByteBack)
{
    arrayController("C0", downshiftId());
    drive("D0", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
    api.device("C0").bootStrap[0x7FE] = 0x55;
    api.failingCall["writeBootStrap"] = 2;
    build();
    const auto task = makeTask<HostFlashTask>({"C0"});

    task->setBootStrapDownshift(node("C0"));

    EXPECT_EQ(commands({"readBootStrap", "writeBootStrap"}),
              (std::vector<std::string>{"readBootStrap C0", "writeBootStrap C0", "writeBootStrap C0",
                                        "writeBootStrap C0"}));
    EXPECT_EQ(api.commands.back().mode, 0x7FDu);
    EXPECT_EQ(api.device("C0").bootStrap[0x7FD], 0);
    EXPECT_EQ(api.device("C0").bootStrap[0x7FE], 0x55);
}

// The first write, to the downshift byte, fails, so the checksum is never written.
TEST_F(HostFlashTaskTest, AFailedDownshiftWriteWritesNoChecksum)
{
    arrayController("C0", downshiftId());
    drive("D0", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
    api.failingCall["writeBootStrap"] = 1;
    build();
    const auto task = makeTask<HostFlashTask>({"C0"});

    task->setBootStrapDownshift(node("C0"));

    EXPECT_EQ(commands({"writeBootStrap"}), std::vector<std::string>{"writeBootStrap C0"});
}

struct DownshiftGateCase {
    const char* what;
    std::function<void(haltest::StorageApiDouble&)> setup;
    bool read;
};

class DownshiftGate : public HostFlashTaskTest, public testing::WithParamInterface<DownshiftGateCase> {
};

// Only the listed id in its own case, with an OK cache, is read. The lower-case form of the listed
// id is not matched. A failed read still counts as a read but leads to no write.
INSTANTIATE_TEST_SUITE_P(
    HostFlashTask, DownshiftGate,
    testing::Values(
        DownshiftGateCase{"listed controller", nullptr, true},
        DownshiftGateCase{"unlisted subsystem id", [](auto& api) { api.set("C0", api.CtrlAttrSubSystemIdHex, "E0B1FF01"); },
                          false},
        DownshiftGateCase{"listed id in lower case",
                          [](auto& api) { api.set("C0", api.CtrlAttrSubSystemIdHex, lowerCase(downshiftId())); }, false},
        DownshiftGateCase{"cache not OK", [](auto& api) { api.set("C0", api.CtrlCacheAttrStatus, "FAILED"); }, false},
        DownshiftGateCase{"boot-strap read fails", [](auto& api) { api.failing.push_back("readBootStrap"); }, true}));

TEST_P(DownshiftGate, OnlyAListedHealthyControllerIsRead)
{
    const DownshiftGateCase& c = GetParam();
    SCOPED_TRACE(c.what);
    arrayController("C0", downshiftId());
    drive("D0", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
    if (c.setup) {
        c.setup(api);
    }
    build();
    const auto task = makeTask<HostFlashTask>({"C0"});

    task->setBootStrapDownshift(node("C0"));

    EXPECT_EQ(commands({"readBootStrap"}).size(), c.read ? 1u : 0u);
    const bool written = !commands({"writeBootStrap"}).empty();
    // Writes happen only after a read with no failing commands.
    EXPECT_EQ(written, c.read && api.failing.empty());
}

class FlashedDownshift : public HostFlashTaskTest, public testing::WithParamInterface<bool> {
};

INSTANTIATE_TEST_SUITE_P(HostFlashTask, FlashedDownshift, testing::Bool());

TEST_P(FlashedDownshift, AListedControllerGetsItsDownshiftBytesWhateverTheDownload)
{
    // true downloads the image; false makes every controller download fail.
    const bool downloaded = GetParam();
    arrayController("C0", downshiftId());
    drive("D0", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
    api.device("C0").bootStrap[0x7FE] = 0x55;
    if (!downloaded) {
        api.failing.push_back("flashControllerFirmware");
    }
    controllerImage();
    build();
    const auto task = run({"C0"});

    EXPECT_EQ(task->status, downloaded ? 21 : 107);
    // The downshift bytes are written whether or not the download succeeded, so status 107 still
    // leaves 2 and 0xFE.
    EXPECT_EQ(api.device("C0").bootStrap[0x7FD], 2);
    EXPECT_EQ(api.device("C0").bootStrap[0x7FE], 0xFE);
    // The old values are logged in lower-case hex before the new ones.
    EXPECT_NE(engineeringLog().find("BootStrap values: DOWNSHIFT_BIT [7fd]:0 CHECKSUM_DOWNSHIFT_BIT [7fe]:55\n"),
              std::string::npos);
    EXPECT_NE(
        engineeringLog().find("1: New BootStrap values: DOWNSHIFT_BIT_VALUE:2 CHECKSUM_DOWNSHIFT_BIT_VALUE:fe\n"),
        std::string::npos);
    EXPECT_NE(host().find(downloaded ? "success\nKorvex flash confirmed successfully\n" : "failure\n"),
              std::string::npos);
}

// One SEP flash below an array controller: the failing commands, whether the
// SEP has an image, and the outcome with the hot-plug commands sent.
struct SepCase {
    const char* what;
    std::vector<std::string> failing;
    bool image;
    int32_t status;
    std::string message;  // "%s" stands for the SEP's display name
    std::vector<std::string> commands;
};

class SepOutcome : public HostFlashTaskTest, public testing::WithParamInterface<SepCase> {
};

const std::string pauseFailed = "A failure occurred when pausing hot-plug events on the controller";
const std::string resumeFailed = "A failure occurred when resuming hot-plug events on the controller";
// A SEP download below an array controller is bracketed by a pause and a resume of C0's hot-plug
// events.
const std::vector<std::string> pausedDownload = {"pause C0", "flashSepFirmware S0", "resume C0"};

// A refused pause stops before the download and sends no resume. A refused resume ends with 130
// and its message, including when the download was also refused or the image was missing. Without
// an image, pause and resume are still sent.
INSTANTIATE_TEST_SUITE_P(
    HostFlashTask, SepOutcome,
    testing::Values(
        SepCase{"flashed", {}, true, 21, deferredSuccess, pausedDownload},
        SepCase{"pause refused", {"pause"}, true, 130, pauseFailed, {"pause C0"}},
        SepCase{"resume refused", {"resume"}, true, 130, resumeFailed, pausedDownload},
        SepCase{"download refused",
                {"flashSepFirmware"},
                true,
                107,
                "Flash failed\n\tDevice %s of type 2 failed to flash",
                pausedDownload},
        SepCase{"download and resume refused", {"flashSepFirmware", "resume"}, true, 130, resumeFailed,
                pausedDownload},
        SepCase{"no image", {}, false, 150, "Internal error\n\tFailed to find FW Image", {"pause C0", "resume C0"}},
        SepCase{"no image, resume refused", {"resume"}, false, 130, resumeFailed, {"pause C0", "resume C0"}}));

TEST_P(SepOutcome, EndsInItsStatusWithHotplugEventsResumed)
{
    const SepCase& c = GetParam();
    SCOPED_TRACE(c.what);
    arrayController("C0");
    sep("S0", "C0", "SEP S");
    if (c.image) {
        sepImage();
    }
    api.failing = c.failing;
    build();
    const std::string name = displayName("S0");
    const auto task = run({"S0"});

    const std::string message = withName(c.message, name);
    EXPECT_EQ(task->status, c.status);
    EXPECT_EQ(task->getStatusMessage(), message);
    EXPECT_EQ(commands({"pause", "flashSepFirmware", "resume"}), c.commands);
    // Each expected download must carry the SEP image bytes. Without an image, the host text must
    // show the find error.
    if (c.image) {
        const auto downloads = std::count(c.commands.begin(), c.commands.end(), "flashSepFirmware S0");
        EXPECT_EQ(sentBytes("flashSepFirmware"), std::vector<std::string>(downloads, "SEP-IMAGE"));
    } else {
        EXPECT_NE(host().find("ERROR Internal error\n\tFailed to find FW Image"), std::string::npos) << host();
    }
}

// Below a host bus adapter the SEP is downloaded without any pause or resume.
TEST_F(HostFlashTaskTest, AnSepBelowAHostBusAdapterIsFlashedWithoutHotplugPause)
{
    hba("H0");
    sep("S0", "H0", "SEP S");
    sepImage();
    build();
    const auto task = run({"S0"});

    EXPECT_EQ(task->status, 21);
    EXPECT_EQ(commands({"pause", "flashSepFirmware", "resume"}), std::vector<std::string>{"flashSepFirmware S0"});
}

// Never comes back from the SEP download, as a hung enclosure processor:
// the pool kills the task there.
class StalledSepDownload : public HostFlashTask {
public:
    using HostFlashTask::HostFlashTask;
    using HostFlashTask::beat;

    uint64_t beat(double timeout) override
    {
        const uint64_t count = HostFlashTask::beat(timeout);
        if (timeout == downloadTimeoutSeconds) {
            Sleep(static_cast<DWORD>(2 * downloadTimeoutSeconds * 1000));
        }
        return count;
    }
};

// The killed task's own resume of the hot-plug events never reaches the
// controller; the clean-up after the run leaves it to the storage interface,
// which resumes what is still paused.
TEST_F(HostFlashTaskTest, AKilledSepDownloadLeavesItsHotplugResumeToTheCleanUp)
{
    // No mark left by an earlier flash in this process.
    Ostrel::FlashTask::BackgroundActivityControl::resumeAll(nullptr);
    // The SEP path pauses C0's hot-plug events before the download, so the kill happens while they
    // are paused.
    arrayController("C0");
    sep("S0", "C0", "SEP S");
    sepImage();
    build();
    const auto task = makeTask<StalledSepDownload>({"S0"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runOnPool({task.get()}));
    testing::internal::GetCapturedStderr();
    // Waits for the killed thread to finish unwinding before the commands are read.
    while (plat::abandonedThreadCount() != 0) {
        Sleep(1);
    }
    EXPECT_EQ(commands({"pause", "resume"}), std::vector<std::string>{"pause C0"});

    // resumeAll sends one resumeOutstandingPauses with an empty id, hence the trailing space in
    // the expected command.
    Ostrel::FlashTask::BackgroundActivityControl::resumeAll(&api);
    EXPECT_EQ(commands({"pause", "resume", "resumeOutstandingPauses"}),
              (std::vector<std::string>{"pause C0", "resumeOutstandingPauses "}));
}

TEST_F(HostFlashTaskTest, NodesOtherThanArrayControllersAndSepsReachNoDownload)
{
    hba("H0");
    arrayController("C0");
    drive("D0", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
    controllerImage();
    addImage(flashtest::firmwareFileName("disk", "", "1.00"), "DISK-IMAGE");
    build();

    // A host bus adapter reaches no download and reports no status, giving 150.
    const auto hbaTask = run({"H0"});
    EXPECT_EQ(hbaTask->status, 150);
    EXPECT_EQ(hbaTask->getStatusMessage(), "Internal error\n\tFlash did not report any status");

    // A drive is refused as neither controller nor SEP, with 150, and no download command of
    // either kind is sent.
    const auto driveTask = run({"D0"});
    EXPECT_EQ(driveTask->status, 150);
    EXPECT_EQ(driveTask->getStatusMessage(), "Internal error\n\tDevice " + displayName("D0") +
                                                 " of type 4 is not a flashable Ctrl or SEP device");
    EXPECT_TRUE(commands({"flashControllerFirmware", "flashSepFirmware"}).empty());
}

class BadHostStatus : public HostFlashTaskTest, public testing::WithParamInterface<bool> {
};

INSTANTIATE_TEST_SUITE_P(HostFlashTask, BadHostStatus, testing::Bool());

TEST_P(BadHostStatus, RefusesTheDeviceUnlessTheOptionIgnoresIt)
{
    // true gives the ignore option; false leaves the SEP's FAILED status to refuse the flash.
    const bool ignore = GetParam();
    arrayController("C0");
    sep("S0", "C0", "SEP S");
    api.set("S0", api.SEPAttrStatus, "FAILED");
    sepImage();
    if (ignore) {
        giveOptions({"/force-ignore-bad-dev-status"});
    }
    build();
    const auto task = run({"S0"});

    EXPECT_EQ(task->status, ignore ? 21 : 103);
    EXPECT_EQ(task->getStatusMessage(),
              ignore ? deferredSuccess
                     : "Cancelled queued flashes, if any\n\tUsually this is because an Array/LUN has become degraded.");
    // The log line is the same in both cases, except that the ignored case adds ", ignoring...".
    const std::string line =
        "Status of device " + displayName("S0") + " associate is now FAILED" + (ignore ? ", ignoring...\n" : "\n");
    EXPECT_NE(engineeringLog().find(line), std::string::npos) << engineeringLog();
    EXPECT_EQ(commands({"flashSepFirmware"}).size(), ignore ? 1u : 0u);
}

TEST_F(HostFlashTaskTest, AControllerCarryingTheListedSepTakesItsFixedImage)
{
    // Both the subsystem id and the SEP product are lower-cased here and still select the fixed
    // image, so both controller downloads carry it.
    arrayController("C0", lowerCase(fixedImageId()));
    sep("S0", "C0", lowerCase(fixedImageProduct()));
    controllerImage();
    addImage(fixedImageFile(), "FIXED-IMAGE");
    build();
    const auto task = run({"C0"});

    EXPECT_EQ(task->status, 21);
    EXPECT_EQ(sentBytes("flashControllerFirmware"), (std::vector<std::string>{"FIXED-IMAGE", "FIXED-IMAGE"}));
    EXPECT_NE(engineeringLog().find("'" + fixedImageProduct() + "' is associated with '" + displayName("C0") + "'\n"),
              std::string::npos);
}

TEST_F(HostFlashTaskTest, TheFixedImageNeedsBothTheSubsystemIdAndTheSepProduct)
{
    // C0 has the listed id with a different product, C1 the listed product under another listed
    // id, and only C2 both.
    arrayController("C0", fixedImageId());
    sep("S0", "C0", fixedImageProduct() + "X");
    arrayController("C1", downshiftId());
    sep("S1", "C1", fixedImageProduct());
    arrayController("C2", fixedImageId());
    sep("S2", "C2", fixedImageProduct());
    controllerImage();
    build();
    const auto task = makeTask<HostFlashTask>({"C0"});

    const std::string ordinary = "C:\\fw\\" + flashtest::firmwareFileName("ctrl", "", "1.00");
    EXPECT_EQ(task->findImageFile(node("C0")), ordinary);
    EXPECT_EQ(task->findImageFile(node("C1")), ordinary);
    EXPECT_EQ(task->findImageFile(node("C2")), "C:\\fw\\" + fixedImageFile());
    // The SEP itself keeps the ordinary lookup (here the directory's only file).
    EXPECT_EQ(task->findImageFile(node("S2")), ordinary);
}

// Subsystem ids as the controller identity data writes them.
std::set<std::string> identitySubsystemIds()
{
    std::set<std::string> ids;
    // Eight hex digits and the terminating null.
    char text[9];
    // The identity table ends at the first row whose vendorId is 0. Each row gives vendor and
    // device as four upper-case hex digits apiece.
    for (const Operations::ControllerIdentityRecord* row = Operations::ControllerIdentityTable; row->vendorId != 0;
         ++row) {
        std::snprintf(text, sizeof text, "%04X%04X", row->subsystemVendorId, row->subsystemDeviceId);
        ids.insert(text);
    }
    for (const Operations::ControllerNameRow& row : Operations::ControllerNameRows) {
        // Name rows hold the whole subsystem id, printed as eight upper-case hex digits.
        std::snprintf(text, sizeof text, "%08X", row.subsystemId);
        ids.insert(text);
    }
    return ids;
}

// Checks the data the host tests rely on: two listed downshift ids, both known controllers, and
// one fixed-image entry. That entry's id must be known, its product must be seven characters, and
// its file name must be the lower-cased product followed by ".bin.fw".
TEST(HostFlashProductDataTest, ListsKnownControllersAndOneSevenCharacterSepProduct)
{
    const std::set<std::string> known = identitySubsystemIds();
    ASSERT_EQ(Operations::downshiftSubsystemIds.size(), 2u);
    for (const std::string& id : Operations::downshiftSubsystemIds) {
        EXPECT_TRUE(known.count(id) != 0) << id;
    }
    ASSERT_EQ(Operations::associatedSepImages.size(), 1u);
    EXPECT_TRUE(known.count(fixedImageId()) != 0) << fixedImageId();
    EXPECT_EQ(fixedImageProduct().size(), 7u);
    EXPECT_EQ(fixedImageFile(), lowerCase(fixedImageProduct()) + ".bin.fw");
}

} // namespace
