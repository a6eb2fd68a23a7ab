// The request log: one record per request with its outcome, payloads kept as
// length, CRC-32 and first bytes, and the log file of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/request_log.h"
#include "storage_fixture.h"

namespace {

using storagetest::OneDisk;
using storagetest::send;

std::vector<uint8_t> writeBuffer(uint32_t length) {
    return {0x3B, 0x07, 0, 0, 0, 0, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length), 0};
}

TEST_F(OneDisk, RecordsEachRequestWithItsOutcome) {
    plat::test::VirtualClockScope scope;
    const uint64_t start = GetTickCount64();
    send(drive, {0x12, 0, 0, 0, 95, 0}, 95);
    Sleep(250);
    send(drive, {0x12, 0, 0x80, 0, 95, 0}, 95);  // refused: a page code without EVPD
    const std::string check = "123456789";
    send(drive, writeBuffer(9), 0, std::vector<uint8_t>(check.begin(), check.end()));
    send(drive, writeBuffer(70000), 0, std::vector<uint8_t>(70000, 0x5A));

    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 4u);
    const sim::RequestRecord& inquiry = log[0];
    EXPECT_EQ(inquiry.timeMs, start);
    EXPECT_EQ(inquiry.thread, GetCurrentThreadId());
    EXPECT_EQ(inquiry.object, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(inquiry.controlCode, IOCTL_SCSI_PASS_THROUGH_DIRECT);
    EXPECT_EQ(inquiry.transport, "SCSI_PASS_THROUGH_DIRECT");
    EXPECT_EQ(inquiry.target, "sas0/0:1:0");
    EXPECT_EQ(inquiry.command, "INQUIRY");
    EXPECT_EQ(inquiry.cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 95, 0}));
    EXPECT_EQ(inquiry.inputLength, sizeof(storagetest::PassThrough));
    EXPECT_EQ(inquiry.outputLength, sizeof(storagetest::PassThrough));
    EXPECT_EQ(inquiry.transferLength, 95u);
    EXPECT_EQ(inquiry.dataIn.length, 36u);
    EXPECT_EQ(inquiry.dataIn.head.size(), 36u);
    EXPECT_EQ(inquiry.residual, 59u);
    EXPECT_EQ(inquiry.systemError, 0u);
    EXPECT_EQ(inquiry.scsiStatus, 0x00);
    EXPECT_EQ(inquiry.fault, "");

    const sim::RequestRecord& refused = log[1];
    EXPECT_EQ(refused.timeMs, start + 250);
    EXPECT_EQ(refused.scsiStatus, 0x02);
    EXPECT_EQ(refused.senseKey, 0x5);
    EXPECT_EQ(refused.asc, 0x24);
    EXPECT_EQ(refused.ascq, 0x00);
    EXPECT_EQ(refused.dataIn.length, 0u);
    EXPECT_EQ(refused.residual, 95u);

    EXPECT_EQ(log[2].command, "WRITE BUFFER");
    EXPECT_EQ(log[2].dataOut.length, 9u);
    EXPECT_EQ(log[2].dataOut.crc32, 0xCBF43926u);  // the CRC-32 check value
    // A large payload keeps its first 512 bytes only.
    EXPECT_EQ(log[3].dataOut.length, 70000u);
    EXPECT_EQ(log[3].dataOut.head, std::vector<uint8_t>(512, 0x5A));
}

TEST_F(OneDisk, WritesOneJsonLinePerRecordToTheLogFile) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ostrel-requests-" + std::to_string(GetCurrentProcessId()) + ".jsonl"))
                                 .string();
    ASSERT_TRUE(plat::test::requestLog().writeTo(path));
    send(drive, {0x12, 0, 0, 0, 95, 0}, 95);
    send(drive, {0x00, 0, 0, 0, 0, 0x04}, 0);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);  // the file has them; memory keeps none
    ASSERT_TRUE(plat::test::requestLog().writeTo(""));

    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["object"], "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(lines[0]["command"], "INQUIRY");
    EXPECT_EQ(lines[0]["cdb"], "120000005f00");
    EXPECT_EQ(lines[0]["dataIn"]["length"], 36);
    EXPECT_EQ(lines[0]["residual"], 59);
    EXPECT_EQ(lines[0]["scsiStatus"], 0);
    EXPECT_EQ(lines[1]["command"], "TEST UNIT READY");
    EXPECT_EQ(lines[1]["sense"]["asc"], 0x24);
}

// In memory the log keeps the last records only, as many as the test asks
// for, however many requests a run sends; it counts every record it made
// until it is cleared.
TEST_F(OneDisk, KeepsTheLastRecordsItIsToldTo) {
    sim::RequestLog& log = plat::test::requestLog();
    log.clear();
    const auto allocationLengths = [&] {
        std::vector<uint8_t> lengths;
        for (const sim::RequestRecord& r : log.entries()) {
            lengths.push_back(r.cdb.at(4));
        }
        return lengths;
    };
    for (size_t i = 0; i < sim::RequestLog::kDefaultKept + 2; ++i) {
        send(drive, {0x00, 0, 0, 0, 0, 0}, 0);
    }
    EXPECT_EQ(log.size(), sim::RequestLog::kDefaultKept);
    log.keepLast(3);
    EXPECT_EQ(log.size(), 3u);
    for (uint8_t length = 1; length <= 5; ++length) {
        send(drive, {0x12, 0, 0, 0, length, 0}, length);
    }
    EXPECT_EQ(allocationLengths(), (std::vector<uint8_t>{3, 4, 5}));
    log.keepLast(0);
    send(drive, {0x12, 0, 0, 0, 6, 0}, 6);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.recorded(), sim::RequestLog::kDefaultKept + 2 + 5 + 1);
    log.clear();
    EXPECT_EQ(log.recorded(), 0u);
}

} // namespace
