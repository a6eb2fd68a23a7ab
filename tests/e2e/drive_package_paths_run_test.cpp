// The drive package through the host on the example machine: each drive of
// its SAS and SATA models takes the image by the route its place gives it.
// Behind ctrl0 the controller keeps a flash script for the drive (played at
// once for a drive that takes immediate flashes, at the next reboot for the
// others); behind ctrl1, which flashes its drives directly, WRITE BUFFER
// through the controller; behind hba0 WRITE BUFFER and DOWNLOAD MICROCODE
// through the CSMI port; behind the AHCI adapter DOWNLOAD MICROCODE, which
// the drive answers with DRQ after the first segment, so the image goes again
// in 512-byte segments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive_package_run.h"
#include "request_records.h"

namespace {

using e2etest::DrivePackageRun;

// A drive's image-carrying requests: who received them, and each one's data
// length with the fault it met ("" for none).
struct Delivery {
    const char* drive;      // the machine's name for the drive
    const char* transport;  // as the request log names it
    const char* target;     // the request log's target of the requests
    const char* command;
    std::vector<std::string> received;
};

// The status words a controller was sent for one of its drives, in order.
struct StatusWords {
    const char* controller;  // the request log's target
    unsigned drive;          // the drive number
    std::vector<std::string> words;  // little-endian, as hexadecimal text
};

std::vector<std::string> singleBlocks(unsigned count)
{
    return std::vector<std::string>(count, "512 ");
}

// What each request-log record of `command` to `target` over `transport` carried.
std::vector<std::string> carried(const std::vector<nlohmann::json>& log, const Delivery& delivery)
{
    std::vector<std::string> seen;
    for (const auto& record : log) {
        if (record["transport"] == delivery.transport && record["target"] == delivery.target &&
            record["command"] == delivery.command && record["dataOut"]["length"] != 0) {
            seen.push_back(std::to_string(record["dataOut"]["length"].get<unsigned>()) + " " +
                           record["fault"].get<std::string>());
        }
    }
    return seen;
}

// The SET DEFERRED UPDATE STATUS words the controller was sent for the drive.
std::vector<std::string> statusWords(const std::vector<nlohmann::json>& log, const StatusWords& expected)
{
    std::vector<std::string> words;
    for (const auto& record : log) {
        const std::vector<uint8_t> cdb = e2etest::bytesOf(record["cdb"].get<std::string>());
        if (record["target"] == expected.controller && record["command"] == "BMIC WRITE 0x37" &&
            cdb.at(2) == expected.drive) {
            words.push_back(record["dataOut"]["head"].get<std::string>());
        }
    }
    return words;
}

const std::vector<std::string> kWholeImage = {"8192 "};

TEST_F(DrivePackageRun, FlashesEveryDriveByItsRouteAndTheDeferredOnesAtTheReboot)
{
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("Host status: 2\n"), std::string::npos) << output;
    EXPECT_NE(output.find("7 new FW images have been activated\nReboot needed to activate 2 new FW images\n\n"
                          "Exit Status: 2\nDeferred flashes will be performed on next system reboot\n"),
              std::string::npos)
        << output;

    // Each task's summary ends with its last drive and its status: ctrl0's
    // script drives of no array (bays 10, 11 and 9) in one task, its array
    // drive in another, ctrl1's direct drives, the AHCI drive and hba0's drives.
    const std::string log = engineeringLog();
    for (const char* summary :
         {"Drive 1I:1:9 (Array Controller 0C10 in Slot 1)]: 21\r\n",
          "Devices [Drive 1I:1:0 (Array Controller 0C10 in Slot 1)]: 20\r\n",
          "Drive 1I:1:2 (Toskary Controller 02 in Slot 2)]: 20\r\n",
          "Devices [Drive ATA0000002 (Generic HBA Standard SATA AHCI Controller in Slot ATTR_VALUE_SLOT_UNKNOWN)]: 20\r\n",
          "Drive SATAHBA00002 (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)]: 20\r\n"}) {
        EXPECT_EQ(e2etest::count(log, summary), 1u) << summary << "\nin\n" << log;
    }
    for (const char* line : {"Build immediate mode 0x07 DDFF buffer: ", "Build immediate mode 0x05 DDFF buffer: ",
                             "Build deferred mode 0x07 DDFF buffer: ", "Build deferred mode 0x05 DDFF buffer: ",
                             "Start direct immediate mode 0x07 flash : ", "Start direct immediate mode 0x05 flash : ",
                             "Start direct immediate mode 0x03 flash : "}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }

    const std::vector<nlohmann::json> requests = loggedRequests();
    std::vector<std::string> drqThenSingleBlocks = {"8192 data request"};
    for (const std::string& block : singleBlocks(16)) drqThenSingleBlocks.push_back(block);
    const Delivery deliveries[] = {
        // The controller plays the immediate scripts at once.
        {"ctrl0bay0", "DEFERRED_UPDATE", "ctrl0bay0", "WRITE BUFFER", kWholeImage},
        {"ctrl0bay10", "DEFERRED_UPDATE", "ctrl0bay10", "WRITE BUFFER", kWholeImage},
        // The deferred scripts wait for the reboot.
        {"ctrl0bay9", "DEFERRED_UPDATE", "ctrl0bay9", "WRITE BUFFER", {}},
        {"ctrl0bay11", "DEFERRED_UPDATE", "ctrl0bay11", "WRITE BUFFER", {}},
        {"ctrl1bay1", "BRLCISS", "ctrl1/CISS:0000000000000101", "WRITE BUFFER", kWholeImage},
        {"ctrl1bay2", "BRLCISS", "ctrl1/CISS:0000000000000201", "WRITE BUFFER", kWholeImage},
        {"hba0disk0", "CSMISAS", "hba0/5000C500000000A1", "WRITE BUFFER", kWholeImage},
        {"hba0sata1", "CSMISAS", "hba0/5000C500000000E2", "ATA PASS-THROUGH(16)", kWholeImage},
        {"ata1", "ATA_PASS_THROUGH_DIRECT", "ahci0/0:1:0", "DOWNLOAD MICROCODE", drqThenSingleBlocks},
    };
    for (const Delivery& delivery : deliveries) {
        EXPECT_EQ(carried(requests, delivery), delivery.received) << delivery.drive;
    }
    // ctrl0 keeps a script for each of its drives and marks it pending; ctrl1
    // is told of a direct flash before it and of its immediate end after it.
    const StatusWords words[] = {
        {"ctrl0/CISS:0000000000000000", 0, {"02000000"}},   {"ctrl0/CISS:0000000000000000", 9, {"02000000"}},
        {"ctrl0/CISS:0000000000000000", 10, {"02000000"}},  {"ctrl0/CISS:0000000000000000", 11, {"02000000"}},
        {"ctrl1/CISS:0000000000000000", 1, {"08000000", "00001000"}},
        {"ctrl1/CISS:0000000000000000", 2, {"08000000", "00001000"}},
    };
    for (const StatusWords& expected : words) {
        EXPECT_EQ(statusWords(requests, expected), expected.words) << expected.controller << " " << expected.drive;
    }

    // The drives flashed at once run the package's version; ctrl0 keeps the
    // deferred scripts pending, and no controller stays paused.
    const nlohmann::json state = deviceState();
    for (const char* drive : {"ctrl0bay0", "ctrl0bay10", "ctrl1bay1", "ctrl1bay2", "hba0disk0", "hba0sata1", "ata1"}) {
        EXPECT_EQ(state[drive]["revision"], "A200") << drive;
    }
    for (const char* drive : {"ctrl0bay9", "ctrl0bay11"}) {
        EXPECT_EQ(state[drive]["revision"], "A100") << drive;
    }
    std::vector<std::pair<unsigned, unsigned>> pending;
    for (const auto& script : state["ctrl0"]["controller"]["scripts"]) {
        pending.emplace_back(script["drive"].get<unsigned>(), script["status"].get<unsigned>());
    }
    EXPECT_EQ(pending, (std::vector<std::pair<unsigned, unsigned>>{{9, 2}, {11, 2}}));
    for (const char* controller : {"ctrl0", "ctrl1"}) {
        EXPECT_EQ(state[controller]["controller"]["pauseDepth"], 0) << controller;
    }

    // At the reboot ctrl0 plays the two scripts; the drives then run the
    // package's version and the controller keeps no script.
    reboot();
    const std::vector<nlohmann::json> played = loggedRequests();
    for (const char* drive : {"ctrl0bay9", "ctrl0bay11"}) {
        EXPECT_EQ(carried(played, {drive, "DEFERRED_UPDATE", drive, "WRITE BUFFER", {}}), kWholeImage) << drive;
    }
    const nlohmann::json rebooted = deviceState();
    for (const char* drive : {"ctrl0bay9", "ctrl0bay11"}) {
        EXPECT_EQ(rebooted[drive]["revision"], "A200") << drive;
    }
    EXPECT_FALSE(rebooted["ctrl0"]["controller"].contains("scripts") &&
                 !rebooted["ctrl0"]["controller"]["scripts"].empty())
        << rebooted["ctrl0"];
}

} // namespace
