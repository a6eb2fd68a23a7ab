// Injected faults on the simulated disk: each action once, and the matcher
// that picks the requests they hit.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "platform/thread.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using storagetest::OneDisk;
using storagetest::send;
using Kind = sim::FaultAction::Kind;

const std::vector<uint8_t> kInquiry = {0x12, 0, 0, 0, 36, 0};
const std::vector<uint8_t> kTestUnitReady = {0x00, 0, 0, 0, 0, 0};

// A fault whose matcher has the fields `set` gives it.
sim::Fault fault(const std::function<void(sim::FaultMatch&)>& set, Kind kind) {
    sim::Fault f;
    set(f.match);
    f.action.kind = kind;
    return f;
}

TEST_F(OneDisk, ASystemErrorHitsTheNthMatchingRequestOnly) {
    auto f = fault([](sim::FaultMatch& m) { m.command = "INQUIRY"; m.nth = 2; }, Kind::SystemError);
    f.action.error = ERROR_IO_DEVICE;
    plat::test::faults().add(f);
    EXPECT_TRUE(send(drive, kInquiry, 36).ok);
    EXPECT_TRUE(send(drive, kTestUnitReady, 0).ok);  // another command is not counted
    EXPECT_EQ(send(drive, kInquiry, 36).error, ERROR_IO_DEVICE);
    EXPECT_TRUE(send(drive, kInquiry, 36).ok);
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].fault, "system error 1117");
    EXPECT_EQ(log[2].systemError, ERROR_IO_DEVICE);
    EXPECT_FALSE(log[2].scsiStatus.has_value());
}

TEST_F(OneDisk, AnOpenFailsWithTheChosenError) {
    auto f = fault([](sim::FaultMatch& m) { m.object = "\\\\.\\PHYSICALDRIVE0"; m.nth = 1; }, Kind::OpenError);
    f.action.error = ERROR_ACCESS_DENIED;
    plat::test::faults().add(f);
    EXPECT_EQ(open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE again = open("\\\\.\\PhysicalDrive0");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(OneDisk, BusyLastsTheGivenTries) {
    auto f = fault([](sim::FaultMatch& m) { m.opcode = 0x00; }, Kind::Busy);
    f.action.tries = 2;
    plat::test::faults().add(f);
    EXPECT_EQ(send(drive, kTestUnitReady, 0).record.ScsiStatus, 0x08);
    EXPECT_EQ(send(drive, kInquiry, 36).record.ScsiStatus, 0x00);
    EXPECT_EQ(send(drive, kTestUnitReady, 0).record.ScsiStatus, 0x08);
    EXPECT_EQ(send(drive, kTestUnitReady, 0).record.ScsiStatus, 0x00);
}

TEST_F(OneDisk, ACheckConditionCarriesTheGivenSenseInTheGivenFormat) {
    for (auto format : {sim::scsi::SenseFormat::Fixed, sim::scsi::SenseFormat::Descriptor}) {
        plat::test::faults().clear();
        auto f = fault([](sim::FaultMatch& m) { m.target = "disk0"; }, Kind::CheckCondition);
        f.action.sense.key = sim::scsi::kHardwareError;
        f.action.sense.asc = 0x44;  // INTERNAL TARGET FAILURE
        f.action.sense.information = 0x1234;
        f.action.senseFormat = format;
        plat::test::faults().add(f);
        const auto r = send(drive, kInquiry, 36);
        ASSERT_EQ(r.record.ScsiStatus, 0x02);
        EXPECT_EQ(r.record.DataTransferLength, 0u);
        const auto text = testsupport::decodeReply("sg_decode_sense", {"--binary={}"}, r.sense).out;
        EXPECT_NE(text.find(format == sim::scsi::SenseFormat::Fixed ? "Fixed format" : "Descriptor format"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Hardware Error"), std::string::npos) << text;
        EXPECT_NE(text.find("Internal target failure"), std::string::npos) << text;
        EXPECT_NE(text.find("1234"), std::string::npos) << text;  // the information field
    }
}

TEST_F(OneDisk, AShortOrLongAnswerChangesTheReportedLength) {
    auto shorter = fault([](sim::FaultMatch& m) { m.command = "INQUIRY"; m.nth = 1; }, Kind::ShortAnswer);
    shorter.action.bytes = 10;
    auto longer = fault([](sim::FaultMatch& m) { m.command = "INQUIRY"; m.nth = 2; }, Kind::LongAnswer);
    longer.action.bytes = 100;
    plat::test::faults().add(shorter);
    plat::test::faults().add(longer);
    const auto cut = send(drive, kInquiry, 36);
    EXPECT_EQ(cut.record.DataTransferLength, 26u);
    // The answer claims more than the buffer holds; the buffer is not overrun.
    std::vector<uint8_t> buffer(36 + 16, 0xEE);
    storagetest::PassThrough p{};
    p.record.Length = sizeof p.record;
    p.record.CdbLength = 6;
    std::copy(kInquiry.begin(), kInquiry.end(), p.record.Cdb);
    p.record.DataIn = SCSI_IOCTL_DATA_IN;
    p.record.DataTransferLength = 36;
    p.record.DataBuffer = buffer.data();
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p, &p, sizeof p, &returned, nullptr));
    EXPECT_EQ(p.record.DataTransferLength, 136u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 36, buffer.end()), std::vector<uint8_t>(16, 0xEE));
}

TEST_F(OneDisk, ADelayPassesOnTheMachinesClock) {
    plat::test::VirtualClockScope scope;
    auto f = fault([](sim::FaultMatch& m) { m.transport = "SCSI_PASS_THROUGH_DIRECT"; }, Kind::Delay);
    f.action.milliseconds = 45000;
    plat::test::faults().add(f);
    const uint64_t before = GetTickCount64();
    EXPECT_TRUE(send(drive, kTestUnitReady, 0).ok);
    EXPECT_EQ(GetTickCount64() - before, 45000u);
}

struct HungCaller {
    HANDLE drive;
    DWORD error = 0;
};

DWORD callIntoTheHang(void* p) {
    auto* caller = static_cast<HungCaller*>(p);
    caller->error = send(caller->drive, kTestUnitReady, 0).error;
    return 0;
}

TEST_F(OneDisk, AHangLastsUntilTheThreadIsKilled) {
    plat::test::VirtualClockScope scope;
    plat::test::faults().add(fault([](sim::FaultMatch& m) { m.command = "TEST UNIT READY"; }, Kind::Hang));
    HungCaller caller{drive};
    HANDLE worker = CreateThread(nullptr, 0, callIntoTheHang, &caller, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    Sleep(600000);  // ten minutes pass without an answer
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateThread(worker, 1));
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(caller.error, ERROR_OPERATION_ABORTED);
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fault, "hang");
    EXPECT_EQ(log[0].systemError, ERROR_OPERATION_ABORTED);
}

TEST_F(OneDisk, TheMatcherLooksAtEveryGivenField) {
    HANDLE port = open("\\\\.\\Scsi0:");
    UCHAR disk0[3] = {0, 1, 0};
    struct Case {
        std::function<void(sim::FaultMatch&)> match;
        bool hitsDrive;  // an INQUIRY through \\.\PhysicalDrive0
        bool hitsPort;   // the same through \\.\Scsi0:
    };
    const Case cases[] = {
        {[](sim::FaultMatch& m) { m.object = "\\\\.\\Scsi0:"; }, false, true},
        {[](sim::FaultMatch& m) { m.target = "sas0/0:1:0"; }, true, true},
        {[](sim::FaultMatch& m) { m.target = "disk1"; }, false, false},
        {[](sim::FaultMatch& m) { m.transport = "ATA_PASS_THROUGH_DIRECT"; }, false, false},
        {[](sim::FaultMatch& m) { m.opcode = 0x12; }, true, true},
        {[](sim::FaultMatch& m) { m.command = "INQUIRY"; m.opcode = 0x00; }, false, false},
    };
    for (const Case& c : cases) {
        plat::test::faults().clear();
        auto f = fault(c.match, Kind::SystemError);
        f.action.error = ERROR_GEN_FAILURE;
        plat::test::faults().add(f);
        EXPECT_EQ(send(drive, kInquiry, 36).ok, !c.hitsDrive);
        EXPECT_EQ(send(port, kInquiry, 36, {}, disk0).ok, !c.hitsPort);
    }
    CloseHandle(port);
}

} // namespace

// A file fault names a file by its Windows path and the call by its name; a
// short answer moves `bytes` fewer and fails with its error, on a stream and
// on a handle alike.
TEST(FileFaults, AShortAnswerMovesFewerBytesAndFails) {
    plat::test::resetMachine();
    FILE* seed = _wfopen(u"C:\\image.bin", u"wb");
    ASSERT_NE(seed, nullptr);
    ASSERT_EQ(std::fwrite("0123456789", 1, 10, seed), 10u);
    std::fclose(seed);

    sim::Fault shortRead;
    shortRead.match.object = "c:\\IMAGE.BIN";
    shortRead.match.command = "fread";
    shortRead.match.nth = 1;
    shortRead.action.kind = sim::FaultAction::Kind::ShortAnswer;
    shortRead.action.bytes = 4;
    shortRead.action.error = EIO;
    plat::test::faults().add(shortRead);
    FILE* stream = _wfopen(u"C:\\image.bin", u"rb");
    ASSERT_NE(stream, nullptr);
    char bytes[10] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, stream), 6u);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(std::string(bytes, 6), "012345");
    std::fclose(stream);

    sim::Fault shortWrite = shortRead;
    shortWrite.match.command = "WriteFile";
    shortWrite.action.error = ERROR_DISK_FULL;
    plat::test::faults().add(shortWrite);
    HANDLE file = CreateFileW(u"C:\\image.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(file, "abcdefghij", 10, &written, nullptr));
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // Only the first write was named.
    EXPECT_TRUE(WriteFile(file, "kl", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    CloseHandle(file);
    plat::test::faults().clear();
}
