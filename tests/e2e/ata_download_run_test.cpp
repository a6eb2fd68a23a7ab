// The drive package through the host, DOWNLOAD MICROCODE on the example
// machine's SATA drives reached by ATA commands (the AHCI drive ata1 by task
// files, hba0's drive through the CSMI port): a 128 KiB image the AHCI drive
// takes whole, in one command of 256 blocks, and a download every try of
// which fails, which the flash log and the request log show as such.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "drive_package_run.h"
#include "host_package_run.h"
#include "request_records.h"

namespace {

using e2etest::DrivePackageRun;

constexpr int kActivated = 20;
constexpr int kFlashFailed = 107;

const char* const kAhciSata = "Drive ATA0000002 (Generic HBA Standard SATA AHCI Controller in Slot ATTR_VALUE_SLOT_UNKNOWN)";
const char* const kHbaSata = "Drive SATAHBA00002 (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)";

// The package's image of the SATA model.
const char* const kSataImage = "746469736B0069585153494D30393630007641323030.fw";

// The machine's description of a target of one of its adapters.
nlohmann::ordered_json& target(nlohmann::ordered_json& description, const std::string& name)
{
    for (auto& adapter : description["storage"]["adapters"]) {
        if (!adapter.contains("targets")) continue;
        for (auto& device : adapter["targets"]) {
            if (device["name"] == name) return device;
        }
    }
    ADD_FAILURE() << "the machine has no target " << name;
    static nlohmann::ordered_json none;
    return none;
}

// The DOWNLOAD MICROCODE requests a drive received: ATA PASS-THROUGH(16)
// blocks carrying it, or its task files.
std::vector<e2etest::Request> downloads(const std::vector<nlohmann::json>& log, const std::string& target)
{
    std::vector<e2etest::Request> sent;
    for (const auto& record : log) {
        e2etest::Request request = e2etest::requestOf(record);
        const bool taskFile = request.command == "DOWNLOAD MICROCODE";
        const bool passThrough = request.cdb.size() == 16 && request.cdb[0] == 0x85 && request.cdb[14] == 0x92;
        if (request.target == target && (taskFile || passThrough)) {
            sent.push_back(request);
        }
    }
    return sent;
}

class AtaDownloadRun : public DrivePackageRun {
protected:
    // Puts a 128 KiB image of the SATA model in the package and among the
    // images the drives accept: the package's own image, then its bytes
    // over and over.
    void useWholeImage()
    {
        const std::string original = e2etest::readText(package_ / kSataImage);
        ASSERT_FALSE(original.empty());
        std::string bytes;
        while (bytes.size() < kImageBytes) {
            bytes += original;
        }
        bytes.resize(kImageBytes);
        for (const std::filesystem::path& folder : {package_, scratch_ / "package"}) {
            std::ofstream(folder / kSataImage, std::ios::binary) << bytes;
        }
    }

    static constexpr size_t kImageBytes = 128 * 1024;
};

// The AHCI drive offers only the whole-image download (WRITE BUFFER mode 5,
// subcommand 7) and a buffer that holds the image: the 256 blocks go in one
// command whose count register holds 0x00 and LBA (7:0) 0x01.
TEST_F(AtaDownloadRun, TheAhciDriveTakesA128KiBImageInOneCommand)
{
    useWholeImage();
    ASSERT_FALSE(HasFatalFailure());
    editDescription([](auto& d) {
        auto& ata1 = target(d, "ata1")["ata"];
        ata1["microcode"] = {{"offsetsDeferred", false}, {"offsetsImmediate", false}};
        ata1["downloadPage"]["bufferKiB"] = 128;
        d["storage"]["faults"] = nlohmann::ordered_json::array();
    });
    const auto [output, exitCode] = runHost({"/verbose_log"});

    const std::map<std::string, int> statuses =
        e2etest::flashStatuses(e2etest::readText(logFolder() / "brlsetup.log"));
    ASSERT_EQ(statuses.count(kAhciSata), 1u) << output;
    EXPECT_EQ(statuses.at(kAhciSata), kActivated) << output;
    EXPECT_NE(engineeringLog().find("Start direct immediate mode 0x07 flash : "), std::string::npos);

    const std::vector<e2etest::Request> sent = downloads(loggedRequests(), "ahci0/0:1:0");
    ASSERT_EQ(sent.size(), 1u);
    // The task file: features (the subcommand), count, LBA (7:0).
    ASSERT_GE(sent[0].cdb.size(), 3u);
    EXPECT_EQ(sent[0].cdb[0], 0x07);
    EXPECT_EQ(sent[0].cdb[1], 0x00);
    EXPECT_EQ(sent[0].cdb[2], 0x01);
    EXPECT_EQ(sent[0].dataLength, kImageBytes);
    EXPECT_TRUE(sent[0].succeeded) << sent[0].fault;
    EXPECT_EQ(deviceState()["ata1"]["revision"], "A200");
}

// A drive whose every DOWNLOAD MICROCODE fails: each of its modes is tried
// three times, and the flash log says the download failed, never that it
// went through and only the revision read back disagreed.
struct FailedDownload {
    const char* name;
    nlohmann::ordered_json fault;  // the run's only fault
    const char* drive;             // as the component log names it
    const char* device;            // as the machine names it, at A100 before the run
    const char* target;            // as the request log names it
    std::vector<std::string> modes;  // the modes tried, as the flash log shows them
    size_t requestsPerTry;           // the DOWNLOAD MICROCODE requests of one try
};

void PrintTo(const FailedDownload& run, std::ostream* out)
{
    *out << run.name;
}

// The component log's lines of one device's flash: from its "Location" line
// to its "Complete flash" line.
std::string flashOf(const std::string& componentLog, const std::string& device)
{
    const size_t begin = componentLog.find("Location: " + device + "\r\n");
    if (begin == std::string::npos) return {};
    return componentLog.substr(begin, componentLog.find("Complete flash", begin) - begin);
}

// The lines of a flash log that start a direct download, with their outcome.
std::vector<std::string> directFlashLines(const std::string& flash)
{
    std::vector<std::string> lines;
    std::istringstream text(flash);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Start direct ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

class AtaDownloadFailure : public DrivePackageRun, public ::testing::WithParamInterface<FailedDownload> {};

TEST_P(AtaDownloadFailure, ShowsInTheFlashLogAndEveryTryIsSent)
{
    const FailedDownload& run = GetParam();
    editDescription([&](auto& d) { d["storage"]["faults"] = nlohmann::ordered_json::array({run.fault}); });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 0) << output;

    const std::string componentLog = e2etest::readText(logFolder() / "brlsetup.log");
    const std::map<std::string, int> statuses = e2etest::flashStatuses(componentLog);
    ASSERT_EQ(statuses.count(run.drive), 1u) << componentLog;
    EXPECT_EQ(statuses.at(run.drive), kFlashFailed);
    // The drive's flash log: each mode's download failed.
    const std::string flash = flashOf(componentLog, run.drive);
    std::vector<std::string> expected;
    for (const std::string& mode : run.modes) {
        expected.push_back("Start direct immediate mode " + mode + " flash : failure");
    }
    EXPECT_EQ(directFlashLines(flash), expected) << flash;
    EXPECT_EQ(flash.find("Immediate flash confirmation failed"), std::string::npos) << flash;

    const std::vector<e2etest::Request> sent = downloads(loggedRequests(), run.target);
    EXPECT_EQ(sent.size(), 3 * run.modes.size() * run.requestsPerTry);
    for (const e2etest::Request& request : sent) {
        EXPECT_FALSE(request.succeeded);
    }
    // The drive kept its firmware.
    const nlohmann::json state = deviceState();
    EXPECT_EQ(state.contains(run.device) ? state[run.device].value("revision", "A100") : "A100", "A100");
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, AtaDownloadFailure,
    ::testing::Values(
        // The AHCI drive's driver fails every request that carries it.
        FailedDownload{"AhciDriver",
                       {{"match", {{"target", "ata1"}, {"command", "DOWNLOAD MICROCODE"}}},
                        {"action", {{"kind", "systemError"}, {"error", 1117}}}},
                       kAhciSata,
                       "ata1",
                       "ahci0/0:1:0",
                       {"0x03"},
                       1},
        // The AHCI drive aborts every DOWNLOAD MICROCODE: a CHECK CONDITION
        // on its task file is the drive's abort (ERR, ABRT).
        FailedDownload{"AhciAborted",
                       {{"match", {{"target", "ata1"}, {"command", "DOWNLOAD MICROCODE"}}},
                        {"action", {{"kind", "checkCondition"}, {"sense", {{"key", 5}, {"asc", 38}, {"ascq", 0}}}}}},
                       kAhciSata,
                       "ata1",
                       "ahci0/0:1:0",
                       {"0x03"},
                       1},
        // The AHCI drive is busy for every DOWNLOAD MICROCODE: it runs none,
        // so none moved its data.
        FailedDownload{"AhciBusy",
                       {{"match", {{"target", "ata1"}, {"command", "DOWNLOAD MICROCODE"}}},
                        {"action", {{"kind", "busy"}, {"tries", 1000}}}},
                       kAhciSata,
                       "ata1",
                       "ahci0/0:1:0",
                       {"0x03"},
                       1},
        // The AHCI drive keeps asking for data: each try sends the image
        // again in single blocks after the first segment, once.
        FailedDownload{"AhciDataRequest",
                       {{"match", {{"target", "ata1"}, {"command", "DOWNLOAD MICROCODE"}}},
                        {"action", {{"kind", "dataRequest"}}}},
                       kAhciSata,
                       "ata1",
                       "ahci0/0:1:0",
                       {"0x03"},
                       2},
        // hba0's SATA drive aborts every ATA PASS-THROUGH(16) that carries it.
        FailedDownload{"CsmiAborted",
                       {{"match", {{"target", "hba0sata1"}, {"ataCommand", 0x92}}},
                        {"action", {{"kind", "checkCondition"}, {"sense", {{"key", 11}, {"asc", 0}, {"ascq", 0}}}}}},
                       kHbaSata,
                       "hba0sata1",
                       "hba0/5000C500000000E2",
                       {"0x07", "0x0E", "0x03"},
                       1}),
    [](const ::testing::TestParamInfo<FailedDownload>& info) { return std::string(info.param.name); });

}  // namespace
