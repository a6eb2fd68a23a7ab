// A short answer on each route of the sample machine: data to a device loses
// its end before the device sees it (a device that does not notice takes it
// as whole), and the envelope reports what moved;
// an answer longer than the caller asked is capped first and then cut.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage_query.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_ata_request.h"
#include "storage_ciss_request.h"
#include "storage_fixture.h"
#include "storage_miniport_buffer.h"
#include "support/sample_machine.h"

namespace {

using storagetest::MiniportRequest;
using storagetest::aacapi;
using storagetest::kAacapiData;
using storagetest::ssp;
using Kind = sim::FaultAction::Kind;

constexpr uint32_t kSent = 512;
constexpr uint32_t kCut = 24;

// What came back: the envelope's count of bytes moved, the CISS command
// status, and whether the device ended the command with an error of its own.
struct Outcome {
    bool ok = false;
    uint32_t moved = 0;
    std::optional<uint16_t> commandStatus;
    bool deviceError = false;
};

// Sends a command with `out` to the device, or asking `in` bytes back.
using Send = std::function<Outcome(HANDLE, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in)>;

Send scsiPassThrough(UCHAR path, UCHAR target) {
    return [=](HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
        UCHAR address[3] = {path, target, 0};
        const storagetest::Exchange e = storagetest::send(h, cdb, in, out, address);
        return Outcome{e.ok == TRUE, e.record.DataTransferLength, std::nullopt, e.record.ScsiStatus != 0};
    };
}

Send cissPassThrough(storagetest::Address address) {
    return [=](HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
        const storagetest::Reply r = storagetest::cissPassThrough(
            h, address, cdb, out.empty() ? storagetest::kRead : storagetest::kWrite, out.empty() ? in : out.size(), out);
        const auto length = static_cast<uint32_t>(out.empty() ? in : out.size());
        return Outcome{r.ok == TRUE && r.returnCode == 0, length - r.residual, r.commandStatus, r.scsiStatus != 0};
    };
}

constexpr size_t kSspScsiStatus = 105;
constexpr size_t kSspDataBytes = 364;

Send csmiPassThrough(uint64_t destination) {
    return [=](HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
        MiniportRequest r = ssp("CSMISAS", destination, 32, cdb, out, in);
        r.send(h);
        return Outcome{r.ok == TRUE && r.returnCode() == 0, static_cast<uint32_t>(r.get(kSspDataBytes, 4)),
                       std::nullopt, r.get(kSspScsiStatus, 1) != 0};
    };
}

Outcome aacapiPassThrough(HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
    MiniportRequest r = aacapi(cdb, out, in, out.empty() ? 0x40 : 0x80);
    r.send(h);
    return Outcome{r.ok == TRUE && r.returnCode() == 1, static_cast<uint32_t>(r.get(44, 4)), std::nullopt,
                   r.get(32, 1) != 0};
}

// The CSMI SSP buffer carried by controller command 0x68 to the drive with
// this device address; the count is the carried buffer's.
Send sisTunnel(uint64_t device) {
    return [=](HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
        MiniportRequest r = storagetest::sisTunnel(device, cdb, out, in);
        r.send(h);
        return Outcome{r.ok == TRUE && r.returnCode() == 1,
                       static_cast<uint32_t>(r.get(kAacapiData + kSspDataBytes, 4)), std::nullopt,
                       r.get(kAacapiData + kSspScsiStatus, 1) != 0};
    };
}

// ATA commands: the command block is the task file; `cdb` holds features,
// count, LBA low, mid, high, device, command.
Send ataPassThrough(UCHAR target) {
    return [=](HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
        std::array<uint8_t, 8> current{};
        std::copy(cdb.begin(), cdb.end(), current.begin());
        const atatest::Exchange e = atatest::send(h, out.empty() ? atatest::kIn : atatest::kOut, current, {},
                                                  out.empty() ? std::vector<uint8_t>(in, 0) : out, {0, target, 0});
        return Outcome{e.ok == TRUE, e.record.DataTransferLength, std::nullopt,
                       (e.record.CurrentTaskFile[6] & 0x01) != 0};
    };
}

// NVMe admin commands: `cdb` holds the opcode, then dwords 10 and 11.
constexpr size_t kNvmeData = 152;

Outcome nvmePassThrough(HANDLE h, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out, uint32_t in) {
    const auto length = static_cast<uint32_t>(out.empty() ? in : out.size());
    MiniportRequest r("NvmeMini", 0xE0002000, kNvmeData + length, 1);
    r.put(52, cdb[0], 4);
    r.put(52 + 40, cdb[1] | cdb[2] << 8, 4);
    r.put(52 + 44, cdb[3], 4);
    r.put(132, out.empty() ? 2 : 1, 4);
    r.put(140, out.size(), 4);
    r.put(148, out.empty() ? r.bytes.size() : 0, 4);
    r.putBytes(kNvmeData, out);
    r.send(h);
    const uint64_t moved = out.empty() ? r.get(148, 4) - kNvmeData : r.get(140, 4);
    return Outcome{r.ok == TRUE && r.returnCode() == 0, static_cast<uint32_t>(moved), std::nullopt,
                   (r.get(128, 4) >> 17) != 0};
}

struct Route {
    const char* name;
    const char* object;
    Send send;
    // A write of kSent bytes and a read that asks for less than the device
    // answers, with the command names the log gives them.
    std::vector<uint8_t> write;
    const char* writeName;
    // Whether the device refuses the write short of the length its command
    // gives (a controller keeps a short image).
    bool refusedShort;
    std::vector<uint8_t> read;
    uint32_t asked;
    const char* readName;
};

constexpr storagetest::Address kController{};
constexpr storagetest::Address kRaidDrive{0, 0, 0, 0, 0, 0, 0, 1};

// WRITE BUFFER (download microcode with offsets, save and defer activation):
// the first kSent bytes of an image, at offset 0, to a drive that accepts
// longer images.
const std::vector<uint8_t> kDownload = {0x3B, 0x0E, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0};
// WRITE BUFFER (write data to the echo buffer) of kSent bytes, to a drive the
// sample machine gives no image to take.
const std::vector<uint8_t> kWriteEcho = {0x3B, 0x0A, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0};
// INQUIRY allowing 255 bytes: every device answers more than 36.
const std::vector<uint8_t> kInquiry = {0x12, 0, 0, 0, 0xFF, 0};
// A controller's firmware image of kSent bytes.
const std::vector<uint8_t> kFlashImage = {0x27, 0, 0, 0, 0, 0, 0x6C, 0x02, 0x00, 0};

std::vector<Route> routes() {
    return {
        {"SCSI pass-through", "\\\\.\\Scsi0:", scsiPassThrough(0, 1), kWriteEcho, "WRITE BUFFER", true, kInquiry,
         36, "INQUIRY"},
        {"CISS pass-through to a drive", "\\\\.\\Scsi1:", cissPassThrough(kRaidDrive), kDownload,
         "WRITE BUFFER", true, kInquiry, 36, "INQUIRY"},
        // IDENTIFY CONTROLLER answers more than 36 bytes.
        {"CISS pass-through to the controller", "\\\\.\\Scsi1:", cissPassThrough(kController), kFlashImage,
         "BMIC WRITE 0x6C", false, {0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0}, 36, "BMIC READ 0x11"},
        {"CSMI SSP pass-through", "\\\\.\\Scsi2:", csmiPassThrough(0x5000C500000000A1), kDownload,
         "WRITE BUFFER", true, kInquiry, 36, "INQUIRY"},
        {"CSMI SSP pass-through of a PQI driver", "\\\\.\\Scsi5:", csmiPassThrough(0x0000004000000001),
         kWriteEcho, "WRITE BUFFER", true, kInquiry, 36, "INQUIRY"},
        {"AACAPI pass-through", "\\\\.\\Scsi4:", aacapiPassThrough, kFlashImage, "BMIC WRITE 0x6C", false,
         kInquiry, 36, "INQUIRY"},
        {"CSMI SSP through the SIS tunnel", "\\\\.\\Scsi4:", sisTunnel(0x0000000000000501), kWriteEcho,
         "WRITE BUFFER", true, kInquiry, 36, "INQUIRY"},
        // DOWNLOAD MICROCODE of one block; IDENTIFY DEVICE answers 512 bytes.
        {"ATA pass-through", "\\\\.\\Scsi6:", ataPassThrough(1), {0x03, 1, 0, 0, 0, 0x40, 0x92},
         "DOWNLOAD MICROCODE", true, {0, 1, 0, 0, 0, 0x40, 0xEC}, 256, "IDENTIFY DEVICE"},
        // FIRMWARE IMAGE DOWNLOAD of 128 dwords at offset 0; IDENTIFY
        // controller answers 4096 bytes.
        {"NVMe miniport", "\\\\.\\Scsi3:", nvmePassThrough, {0x11, 127, 0, 0}, "NVME FIRMWARE IMAGE DOWNLOAD", true,
         {0x06, 1, 0, 0}, 1000, "NVME IDENTIFY"},
    };
}

class ShortAnswer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded_ = plat::test::loadMachine(testsupport::SampleMachinePath(), &error_); }
    static void TearDownTestSuite() { plat::test::resetMachine(); }
    void SetUp() override { ASSERT_TRUE(loaded_) << error_; }

    // Cuts the route's next request of this command by `bytes` (none: sent
    // whole), sends it and answers the outcome and the request's record.
    static Outcome cutOnce(const Route& route, const char* command, const std::vector<uint8_t>& cdb,
                           const std::vector<uint8_t>& out, uint32_t in, uint32_t bytes, sim::RequestRecord* record,
                           bool unnoticed = false) {
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (bytes != 0) {
            sim::Fault fault;
            fault.match.object = route.object;
            fault.match.command = command;
            fault.match.nth = 1;
            fault.action.kind = Kind::ShortAnswer;
            fault.action.bytes = bytes;
            fault.action.unnoticed = unnoticed;
            plat::test::faults().add(fault);
        }
        HANDLE h = storagetest::openDevice(route.object);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        const Outcome outcome = route.send(h, cdb, out, in);
        CloseHandle(h);
        for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
            if (r.command == command) {
                *record = r;
            }
        }
        return outcome;
    }

private:
    static inline bool loaded_ = false;
    static inline std::string error_;
};

TEST_F(ShortAnswer, AWriteCutShortReachesTheDeviceShortAndTheEnvelopeReportsIt) {
    const std::vector<uint8_t> data(kSent, 0xA5);
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        sim::RequestRecord record;
        // Whole, the device takes the write.
        const Outcome whole = cutOnce(route, route.writeName, route.write, data, 0, 0, &record);
        ASSERT_TRUE(whole.ok);
        EXPECT_FALSE(whole.deviceError);
        const Outcome outcome = cutOnce(route, route.writeName, route.write, data, 0, kCut, &record);
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(record.fault, "short answer by 24");
        // The device took the data less its end.
        EXPECT_EQ(record.transferLength, kSent);
        EXPECT_EQ(record.dataOut.length, kSent - kCut);
        EXPECT_EQ(record.dataOut.head, std::vector<uint8_t>(kSent - kCut, 0xA5));
        EXPECT_EQ(record.residual, kCut);
        // The device answered for what it received.
        EXPECT_EQ(outcome.deviceError, route.refusedShort);
        if (outcome.commandStatus) {
            // A data underrun, unless the device ended the command itself.
            EXPECT_EQ(*outcome.commandStatus, record.scsiStatus == 0 ? 2 : 1);
        }
        EXPECT_EQ(outcome.moved, kSent - kCut);

        // A device that does not notice takes the write as whole; the
        // envelope reports the same bytes moved, the CISS pass-through an
        // underrun.
        const Outcome unnoticed = cutOnce(route, route.writeName, route.write, data, 0, kCut, &record, true);
        ASSERT_TRUE(unnoticed.ok);
        EXPECT_EQ(record.fault, "short answer by 24, unnoticed");
        EXPECT_EQ(record.dataOut.length, kSent - kCut);
        EXPECT_EQ(record.residual, kCut);
        EXPECT_FALSE(unnoticed.deviceError);
        if (unnoticed.commandStatus) {
            EXPECT_EQ(*unnoticed.commandStatus, 2);
        }
        EXPECT_EQ(unnoticed.moved, kSent - kCut);
    }
}

TEST_F(ShortAnswer, AReadLongerThanAskedIsCappedThenCut) {
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        for (const uint32_t bytes : {10u, 4000u}) {
            SCOPED_TRACE(bytes);
            sim::RequestRecord record;
            const Outcome outcome = cutOnce(route, route.readName, route.read, {}, route.asked, bytes, &record);
            ASSERT_TRUE(outcome.ok);
            const uint32_t moved = route.asked - std::min(route.asked, bytes);
            EXPECT_EQ(record.dataIn.length, moved);
            EXPECT_EQ(record.residual, route.asked - moved);
            if (outcome.commandStatus) {
                EXPECT_EQ(*outcome.commandStatus, 2);  // an underrun, where uncut it would overrun
            }
            EXPECT_EQ(outcome.moved, moved);
        }
    }
}

// The last record of this command in the request log.
sim::RequestRecord lastRecordOf(const std::string& command) {
    sim::RequestRecord last;
    for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
        if (r.command == command) {
            last = r;
        }
    }
    return last;
}

// Replies a driver makes itself come back that many bytes shorter, and the
// request log shows the reply as it came back.
TEST_F(ShortAnswer, ARequestTheDriverAnswersItselfReturnsFewerBytes) {
    struct Own {
        const char* object;
        const char* command;
        std::function<DWORD(HANDLE)> send;  // answers the bytes returned
    };
    auto miniport = [](const char* signature, uint32_t code, size_t size) {
        return [=](HANDLE h) { return MiniportRequest(signature, code, size).send(h).returned; };
    };
    const Own requests[] = {
        {"\\\\.\\Scsi1:", "CSMI GET DRIVER INFO", miniport("BRLCSMI", 1, 204)},
        {"\\\\.\\Scsi2:", "CSMI GET PHY INFO", miniport("CSMISAS", 20, 2080)},
        {"\\\\.\\Scsi2:", "CSMI GET DRIVER INFO", miniport("CSMIALL", 1, 28 + 174)},
        {"\\\\.\\Scsi4:", "AACAPI ADAPTER INFO", miniport("AACAPI", 0x42033, 540)},
        {"\\\\.\\Scsi2:", "PROPERTY 1 QUERY 0",
         [](HANDLE h) {
             std::vector<uint8_t> query(12, 0);
             query[0] = 1;  // the adapter property, a standard query
             std::vector<uint8_t> reply(512, 0);
             DWORD returned = 0;
             EXPECT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, query.data(), 12, reply.data(), 512,
                                         &returned, nullptr));
             return returned;
         }},
    };
    for (const Own& own : requests) {
        SCOPED_TRACE(own.command);
        HANDLE h = storagetest::openDevice(own.object);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        plat::test::faults().clear();
        const DWORD whole = own.send(h);
        const sim::RequestRecord uncut = lastRecordOf(own.command);
        sim::Fault fault;
        fault.match.object = own.object;
        fault.match.command = own.command;
        fault.action.kind = Kind::ShortAnswer;
        fault.action.bytes = 10;
        plat::test::faults().add(fault);
        EXPECT_GT(whole, 10u);
        EXPECT_EQ(own.send(h), whole - 10);
        const sim::RequestRecord cut = lastRecordOf(own.command);
        EXPECT_EQ(cut.fault, "short answer by 10");
        EXPECT_GT(uncut.dataIn.length, 10u);
        EXPECT_EQ(cut.dataIn.length, uncut.dataIn.length - 10);
        CloseHandle(h);
    }
}

} // namespace
