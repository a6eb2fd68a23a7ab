// The NVMe package on the example machine through the host, the storage
// bridge and the real transports: nvme0 takes the package's image by WRITE
// BUFFER through its driver's translation (the image in FIRMWARE IMAGE
// DOWNLOAD pieces, then a FIRMWARE COMMIT that runs it at once) and reports
// the package's version, so a second run has nothing to flash. With one
// command of that flash failing, the run ends in the status of the failed
// step and its logs close every flash and task they began.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_run_fixture.h"
#include "request_records.h"

namespace fs = std::filesystem;

namespace {

using e2etest::answeredGood;
using e2etest::bytesOf;
using e2etest::count;
using e2etest::crcText;
using e2etest::HostRun;
using e2etest::readText;

const char* const kDrive = "Drive S4EWNX0N123456 (NVME HBA Standard NVM Express Controller in Slot ATTR_VALUE_SLOT_UNKNOWN)";

// nvme0's namespaces as the request log names them: the first carries the
// drive's commands, the second shares the drive.
const char* const kNamespace = "nvme0/0:0:0";
const char* const kSecondNamespace = "nvme0/0:0:1";

constexpr uint8_t kDownloadMode = 0x0E;
constexpr uint8_t kActivationMode = 0x0F;
constexpr uint32_t kPieceSize = 32768;

uint32_t bigEndian24(const std::vector<uint8_t>& cdb, size_t at)
{
    return static_cast<uint32_t>(cdb[at]) << 16 | static_cast<uint32_t>(cdb[at + 1]) << 8 | cdb[at + 2];
}

class NvmePackageRun : public HostRun {
protected:
    void SetUp() override
    {
        HostRun::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        usePackage("NvmePackage");
        logRequests();
    }

    std::vector<uint8_t> image() const
    {
        for (const auto& entry : fs::directory_iterator(package_)) {
            if (entry.path().extension() == ".fw") {
                const std::string text = readText(entry.path());
                return std::vector<uint8_t>(text.begin(), text.end());
            }
        }
        return {};
    }

    // The requests a target received, in order.
    std::vector<nlohmann::json> requestsTo(const std::string& target) const
    {
        std::vector<nlohmann::json> records;
        for (const nlohmann::json& record : loggedRequests()) {
            if (record["target"] == target) {
                records.push_back(record);
            }
        }
        return records;
    }

    // The revision the namespace's last answered standard INQUIRY reported.
    std::string reportedRevision() const
    {
        std::string revision;
        for (const nlohmann::json& record : requestsTo(kNamespace)) {
            if (record["cdb"].get<std::string>().rfind("1200", 0) == 0 && answeredGood(record)) {
                const std::vector<uint8_t> data = bytesOf(record["dataIn"]["head"].get<std::string>());
                if (data.size() >= 36) {
                    revision.assign(data.begin() + 32, data.begin() + 36);
                }
            }
        }
        return revision;
    }
};

TEST_F(NvmePackageRun, FlashesTheDriveAtOnceThroughItsDriversTranslation)
{
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find("Host status: 1\n"), std::string::npos) << output;
    const size_t summary = output.find("============ Summary ============\n");
    ASSERT_NE(summary, std::string::npos) << output;
    for (const char* text : {"1 new FW image has been activated\n",
                             "Exit Status: 1\nNDU flashing completed successfully\nSelected devices updated successfully.\n"}) {
        EXPECT_NE(output.find(text, summary), std::string::npos) << "missing <" << text << "> in\n" << output;
    }
    const std::string componentLog = readText(logFolder() / "brlsetup.log");
    EXPECT_EQ(count(componentLog, "Location: " + std::string(kDrive) + "\r\n"), 1u) << componentLog;
    // One flash begun and completed, in that status.
    EXPECT_EQ(count(componentLog, "Complete flash, status "), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, "Complete flash, status 20\r\n"), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, "Start direct immediate mode 0x0E flash : success\r\n"
                                  "Immediate flash confirmed successfully\r\n"),
              1u)
        << componentLog;
    EXPECT_EQ(count(engineeringLog(), "Devices [" + std::string(kDrive) + "]: 20\r\n"), 1u);

    // The image went in pieces of at most 32 KiB, each at the offset the
    // last one ended, then the commit: a mode 0x0F WRITE BUFFER without data.
    const std::vector<uint8_t> bytes = image();
    ASSERT_FALSE(bytes.empty()) << "the NVMe package has no firmware image";
    std::vector<nlohmann::json> writes;
    for (const nlohmann::json& record : requestsTo(kNamespace)) {
        if (record["command"] == "WRITE BUFFER") {
            writes.push_back(record);
        }
    }
    const size_t pieces = (bytes.size() + kPieceSize - 1) / kPieceSize;
    ASSERT_EQ(writes.size(), pieces + 1);
    uint32_t offset = 0;
    for (size_t piece = 0; piece < pieces; ++piece) {
        const std::vector<uint8_t> cdb = bytesOf(writes[piece]["cdb"].get<std::string>());
        const uint32_t length = std::min<uint32_t>(kPieceSize, static_cast<uint32_t>(bytes.size()) - offset);
        EXPECT_EQ(cdb[1], kDownloadMode) << piece;
        EXPECT_EQ(bigEndian24(cdb, 3), offset) << piece;
        EXPECT_EQ(bigEndian24(cdb, 6), length) << piece;
        EXPECT_EQ(writes[piece]["dataOut"]["length"], length) << piece;
        EXPECT_EQ(writes[piece]["dataOut"]["crc32"], crcText(bytes.data() + offset, length)) << piece;
        EXPECT_TRUE(answeredGood(writes[piece])) << writes[piece].dump();
        offset += length;
    }
    const std::vector<uint8_t> commit = bytesOf(writes.back()["cdb"].get<std::string>());
    ASSERT_EQ(commit.size(), 10u);
    EXPECT_EQ(commit[1], kActivationMode);
    EXPECT_EQ(writes.back()["cdb"], "3b0f0000000000000000");
    EXPECT_EQ(writes.back()["dataOut"]["length"], 0);
    EXPECT_TRUE(answeredGood(writes.back())) << writes.back().dump();
    for (const nlohmann::json& record : requestsTo(kSecondNamespace)) {
        EXPECT_NE(record["command"], "WRITE BUFFER") << record.dump();
    }
    EXPECT_EQ(reportedRevision(), "EXM8");

    // The next run finds the drive at the package's version.
    const auto [again, againCode] = runHost({"/s"});
    EXPECT_EQ(againCode, 3) << again;
    EXPECT_NE(again.find("Host status: 3\n"), std::string::npos) << again;
    for (const nlohmann::json& record : requestsTo(kNamespace)) {
        EXPECT_NE(record["command"], "WRITE BUFFER") << record.dump();
    }
    EXPECT_EQ(reportedRevision(), "EXM8");
}

struct FaultRun {
    const char* name;
    nlohmann::ordered_json fault;  // added to the description's faults
    const char* faultedCdb;        // how the first request the fault hits begins
    size_t goodWritesBefore;       // the WRITE BUFFER commands answered before it
    const char* downloadLine;      // the first mode's outcome in the component log
    const char* revisionAfter;     // what the namespace reports after the run
};

void PrintTo(const FaultRun& run, std::ostream* out)
{
    *out << run.name;
}

nlohmann::ordered_json failing(const char* command, int nth, nlohmann::ordered_json action)
{
    return {{"match", {{"target", "nvme0ns1"}, {"command", command}, {"nth", nth}}}, {"action", std::move(action)}};
}

nlohmann::ordered_json checkCondition(int key, int asc)
{
    return {{"kind", "checkCondition"}, {"sense", {{"key", key}, {"asc", asc}, {"ascq", 0}}}};
}

class NvmePackageFault : public NvmePackageRun, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(NvmePackageFault, EndsTheDriveInTheStatusOfTheFailedStep)
{
    const FaultRun& run = GetParam();
    editDescription([&](auto& d) { d["storage"]["faults"].push_back(run.fault); });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Host status: 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Exit Status: 0\nDirect flash failed\n\tDevice " + std::string(kDrive) +
                          " of type 11 failed to flash\n"),
              std::string::npos)
        << output;
    const std::string componentLog = readText(logFolder() / "brlsetup.log");
    EXPECT_EQ(count(componentLog, "Location: " + std::string(kDrive) + "\r\n"), 1u) << componentLog;
    // One flash begun and completed, in that status.
    EXPECT_EQ(count(componentLog, "Complete flash, status "), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, "Complete flash, status 107\r\n"), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, run.downloadLine), 1u) << componentLog;

    // The fault hit the step it names.
    size_t goodWrites = 0;
    bool fired = false;
    for (const nlohmann::json& record : requestsTo(kNamespace)) {
        if (!record["fault"].get<std::string>().empty()) {
            EXPECT_EQ(record["cdb"].get<std::string>().rfind(run.faultedCdb, 0), 0u) << record.dump();
            EXPECT_EQ(goodWrites, run.goodWritesBefore);
            fired = true;
            break;
        }
        goodWrites += record["command"] == "WRITE BUFFER" && answeredGood(record) ? 1 : 0;
    }
    EXPECT_TRUE(fired) << "the fault never fired";
    EXPECT_EQ(reportedRevision(), run.revisionAfter);

    // The engineering log closes with the task's summary and the
    // installer's status.
    const std::string log = engineeringLog();
    EXPECT_EQ(count(log, "Devices [" + std::string(kDrive) + "]: 107\r\n"), 1u) << log;
    EXPECT_NE(log.find("Internal Exit Status: "), std::string::npos) << log;
}

const char* const kDownloadFailed = "Start direct immediate mode 0x0E flash : failure\r\n";
const char* const kUnconfirmed = "Start direct immediate mode 0x0E flash : success\r\nImmediate flash confirmation failed\r\n";

// Each case fails one command of the flash; the drive's other modes (0x05,
// which the translation refuses) fail after it, so every run ends the drive
// with a failed flash.
INSTANTIATE_TEST_SUITE_P(
    HostRun, NvmePackageFault,
    ::testing::Values(
        // The driver fails the first piece: nothing reaches the drive.
        FaultRun{"FirstPiece", failing("WRITE BUFFER", 1, {{"kind", "systemError"}, {"error", 1117}}), "3b0e000000",
                 0, kDownloadFailed, "EXM7"},
        // The drive fails the last piece: the partial image is never committed.
        FaultRun{"LastPiece", failing("WRITE BUFFER", 2, checkCondition(4, 0x44)), "3b0e000080", 1, kDownloadFailed,
                 "EXM7"},
        // The drive refuses the commit: the failure of the activating command
        // is forgiven, but the old firmware still runs.
        FaultRun{"Commit", failing("WRITE BUFFER", 3, checkCondition(5, 0x26)), "3b0f", 2, kUnconfirmed, "EXM7"},
        // The revision cannot be read back after the commit (the fifth
        // INQUIRY: two at discovery, two at the check before the flash):
        // the drive runs the new firmware, but the flash is unconfirmed.
        FaultRun{"RevisionReadBack",
                 failing("INQUIRY", 5, {{"kind", "busy"}, {"tries", 10}}),
                 "1200",
                 3,
                 kUnconfirmed,
                 "EXM8"}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

} // namespace
