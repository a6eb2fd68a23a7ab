// Every fault kind against every kind of request the storage answers: a
// fault acts on each request it matches, as the request log shows, and one
// whose match reaches no request it can act on is refused at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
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
using Kind = sim::FaultAction::Kind;

// What came back from a request: the call's outcome, every byte the caller
// can see of the answer, and the envelope's fields by name as the caller
// reads them.
struct Reply {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::vector<uint8_t> bytes;
    std::map<std::string, uint64_t> fields;
    bool operator==(const Reply&) const = default;
};

const std::vector<uint8_t> kInquiry = {0x12, 0, 0, 0, 36, 0};

template <class T>
void append(std::vector<uint8_t>& bytes, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// The buffer as far as it came back, its return code and the fields named
// at their offsets (a byte, or a little-endian word of 2 or 4).
Reply ofMiniport(const MiniportRequest& r, std::initializer_list<std::tuple<const char*, size_t, size_t>> at = {}) {
    Reply reply{r.ok, r.error, r.bytes, {}};
    reply.bytes.resize(std::min<size_t>(r.returned, r.bytes.size()));
    reply.fields = {{"error", r.error}, {"returned", r.returned}, {"returnCode", r.returnCode()}};
    for (const auto& [name, offset, width] : at) {
        reply.fields[name] = r.get(offset, width);
    }
    return reply;
}

Reply scsiPassThrough(HANDLE h) {
    UCHAR address[3] = {0, 1, 0};
    storagetest::Exchange e = storagetest::send(h, kInquiry, 36, {}, address);
    Reply r{e.ok, e.error, e.data, {}};
    r.bytes.insert(r.bytes.end(), e.sense.begin(), e.sense.end());
    append(r.bytes, e.record.ScsiStatus);
    append(r.bytes, e.record.DataTransferLength);
    r.fields = {{"error", e.error},
                {"status", e.record.ScsiStatus},
                {"length", e.record.DataTransferLength},
                {"senseKey", e.sense.size() > 2 ? e.sense[2] & 0x0F : 0}};
    return r;
}

Reply ofAta(const atatest::Exchange& e) {
    Reply r{e.ok, e.error, e.data, {}};
    append(r.bytes, e.record.CurrentTaskFile);
    append(r.bytes, e.record.DataTransferLength);
    r.fields = {{"error", e.error},
                {"ataStatus", e.record.CurrentTaskFile[6]},
                {"ataError", e.record.CurrentTaskFile[0]},
                {"length", e.record.DataTransferLength}};
    return r;
}

Reply ataPassThrough(HANDLE h) {
    return ofAta(
        atatest::send(h, atatest::kIn, {0, 1, 0, 0, 0, 0x40, 0xEC}, {}, std::vector<uint8_t>(512, 0), {0, 1, 0}));
}

// A DOWNLOAD MICROCODE segment (mode 0x03, one block at offset 0).
Reply ataWrite(HANDLE h) {
    return ofAta(
        atatest::send(h, atatest::kOut, {0x03, 1, 0, 0, 0, 0x40, 0x92}, {}, std::vector<uint8_t>(512, 0xA5), {0, 1, 0}));
}

// The SSP buffer's SCSI status (105), the sense key of its response data
// (108 on) and its data bytes (364).
Reply csmiSsp(HANDLE h) {
    return ofMiniport(storagetest::ssp("CSMISAS", 0x5000C500000000A1, 32, kInquiry, {}, 36).send(h),
                      {{"status", 105, 1}, {"senseKey", 110, 1}, {"dataBytes", 364, 4}});
}

Reply smpReportGeneral(HANDLE h) {
    return ofMiniport(storagetest::smp(0x500605B0000000FF, {0x40, 0x00, 0, 0}).send(h), {{"responseBytes", 1068, 4}});
}

Reply cissInquiry(HANDLE h) {
    const storagetest::Reply r =
        storagetest::cissPassThrough(h, {0, 0, 0, 0, 0, 0, 0, 1}, kInquiry, storagetest::kRead, 36);
    Reply reply{r.ok, r.error, r.data, {}};
    reply.bytes.insert(reply.bytes.end(), r.sense.begin(), r.sense.end());
    append(reply.bytes, r.returnCode);
    append(reply.bytes, r.scsiStatus);
    append(reply.bytes, r.commandStatus);
    append(reply.bytes, r.residual);
    reply.fields = {{"error", r.error},
                    {"returnCode", r.returnCode},
                    {"status", r.scsiStatus},
                    {"commandStatus", r.commandStatus},
                    {"residual", r.residual}};
    return reply;
}

// The AACAPI request's status (31), SCSI status (32) and data length (44).
const std::initializer_list<std::tuple<const char*, size_t, size_t>> kAacapiFields = {
    {"requestStatus", 31, 1}, {"status", 32, 1}, {"dataLength", 44, 4}};

Reply aacapiInquiry(HANDLE h) { return ofMiniport(storagetest::aacapi(kInquiry, {}, 36, 0x40).send(h), kAacapiFields); }

// Controller command 0x68 carrying an INQUIRY in a CSMI SSP buffer to the
// drive at device address 0x501.
Reply tunnelCarrier(HANDLE h) {
    return ofMiniport(storagetest::sisTunnel(0x501, kInquiry, {}, 36).send(h), kAacapiFields);
}

Reply phyInfo(HANDLE h) { return ofMiniport(MiniportRequest("CSMISAS", 20, 2080).send(h)); }

// The driver information (174 bytes) in a buffer with room to spare past it.
Reply driverInfoInRoom(HANDLE h) {
    MiniportRequest r("CSMIALL", 1, 28 + 174 + 26);
    r.put(24, 174, 4);
    return ofMiniport(r.send(h));
}

// A request of a control code the CISS driver does not know.
Reply cissRefused(HANDLE h) { return ofMiniport(MiniportRequest("BRLCISS", 99, 148).send(h)); }

// The completion's Status Field (bits 1-15 of bytes 130-131), the data
// buffer length (140) and the return buffer length (148).
Reply nvmeIdentify(HANDLE h) {
    MiniportRequest r("NvmeMini", 0xE0002000, 152 + 4096, 1);
    r.put(52, 0x06, 4);
    r.put(52 + 40, 1, 4);  // the controller's data structure
    r.put(132, 2, 4);
    r.put(148, r.bytes.size(), 4);
    Reply reply = ofMiniport(r.send(h), {{"statusField", 130, 2}, {"dataBuffer", 140, 4}, {"returnBuffer", 148, 4}});
    reply.fields["statusField"] >>= 1;
    return reply;
}

std::function<Reply(HANDLE)> adapterQuery(uint32_t type) {
    return [=](HANDLE h) {
        std::vector<uint8_t> query(12, 0);
        query[0] = 1;  // the adapter property
        query[4] = static_cast<uint8_t>(type);
        Reply r;
        r.bytes.assign(512, 0);
        DWORD returned = 0;
        r.ok = DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, query.data(), 12, r.bytes.data(), 512, &returned,
                               nullptr);
        r.error = r.ok ? 0 : GetLastError();
        r.bytes.resize(returned);
        r.fields = {{"error", r.error}, {"returned", returned}};
        return r;
    };
}

// The kinds, in the order of a row's letters.
constexpr Kind kKinds[] = {Kind::SystemError, Kind::Busy,     Kind::TaskSetFull,   Kind::CheckCondition,
                           Kind::ShortAnswer, Kind::LongAnswer, Kind::Delay,       Kind::Hang,
                           Kind::ReturnCode,  Kind::CommandStatus, Kind::WrongSequence, Kind::DataRequest};

sim::FaultAction actionOf(Kind kind) {
    sim::FaultAction a;
    a.kind = kind;
    a.error = 7;  // a system error, return code or command status
    a.sense.key = 0x0B;  // ABORTED COMMAND, SCSI PARITY ERROR
    a.sense.asc = 0x47;
    a.bytes = 4;
    a.milliseconds = 5000;
    return a;
}

nlohmann::json jsonOf(const sim::FaultAction& a) {
    nlohmann::json action = {{"kind", sim::actionName(a.kind)}};
    switch (a.kind) {
    case Kind::SystemError:
        action["error"] = a.error;
        break;
    case Kind::ReturnCode:
    case Kind::CommandStatus:
        action["code"] = a.error;
        break;
    case Kind::CheckCondition:
        action["sense"] = {{"key", a.sense.key}, {"asc", a.sense.asc}, {"ascq", a.sense.ascq}};
        break;
    case Kind::ShortAnswer:
    case Kind::LongAnswer:
        action["bytes"] = a.bytes;
        break;
    case Kind::Delay:
        action["milliseconds"] = a.milliseconds;
        break;
    default:
        break;
    }
    return action;
}

struct Row {
    const char* name;
    const char* object;
    const char* transport;
    const char* command;  // as the request log names it
    std::function<Reply(HANDLE)> send;
    // One letter per kind of kKinds: 'y' the fault acts, '-' it matches none
    // of these requests (and a fault naming only them is refused at load).
    const char* acts;
    // Per kind that acts, the envelope's fields as the README's table says
    // the fault leaves them ("name=value …"; a delay's, the request's own).
    std::array<const char*, std::size(kKinds)> envelope;
};

constexpr const char* kError = "error=7";
constexpr const char* kBusyError = "error=170";  // ERROR_BUSY

// systemError, busy, taskSetFull, checkCondition, shortAnswer, longAnswer,
// delay, hang, returnCode, commandStatus, wrongSequence, dataRequest.
const Row kRows[] = {
    {"SCSI pass-through", "\\\\.\\Scsi0:", "SCSI_PASS_THROUGH_DIRECT", "INQUIRY", scsiPassThrough, "yyyyyyyy----",
     {kError, "status=8 length=0", "status=40 length=0", "status=2 senseKey=11 length=0", "status=0 length=32",
      "status=0 length=40", "status=0 length=36"}},
    {"ATA pass-through", "\\\\.\\Scsi6:", "ATA_PASS_THROUGH_DIRECT", "IDENTIFY DEVICE", ataPassThrough,
     "yy-yyyyy---y",
     {kError, "ataStatus=128 length=0", "", "ataStatus=81 ataError=4 length=0", "ataStatus=80 length=508",
      "ataStatus=80 length=516", "ataStatus=80 length=512", "", "", "", "", "ataStatus=88 length=0"}},
    {"ATA pass-through write", "\\\\.\\Scsi6:", "ATA_PASS_THROUGH_DIRECT", "DOWNLOAD MICROCODE", ataWrite,
     "yy-yyyyy---y",
     {kError, "ataStatus=128 length=0", "", "ataStatus=81 ataError=4 length=0", "length=508", "length=516",
      "length=512", "", "", "", "", "ataStatus=88 length=0"}},
    {"CSMI SSP pass-through", "\\\\.\\Scsi2:", "CSMISAS", "INQUIRY", csmiSsp, "yyyyyyyyy---",
     {kError, "returnCode=0 status=8 dataBytes=0", "returnCode=0 status=40 dataBytes=0",
      "returnCode=0 status=2 senseKey=11 dataBytes=0", "returnCode=0 status=0 dataBytes=32",
      "returnCode=0 status=0 dataBytes=40", "returnCode=0 status=0 dataBytes=36", "", "returnCode=7 dataBytes=0"}},
    {"SMP pass-through", "\\\\.\\Scsi2:", "CSMISAS", "SMP REPORT GENERAL", smpReportGeneral, "yy--y-yyy---",
     {kError, kBusyError, "", "", "returnCode=0 responseBytes=68", "", "returnCode=0 responseBytes=72", "",
      "returnCode=7 responseBytes=0"}},
    {"CISS pass-through", "\\\\.\\Scsi1:", "BRLCISS", "INQUIRY", cissInquiry, "yyyyyyyyyy--",
     {kError, kBusyError, "returnCode=0 status=40 commandStatus=1", "returnCode=0 status=2 commandStatus=1",
      "returnCode=0 status=0 commandStatus=2 residual=4", "returnCode=0 status=0 commandStatus=3 residual=0",
      "returnCode=0 status=0 commandStatus=0 residual=0", "", "returnCode=7", "returnCode=0 commandStatus=7"}},
    {"AACAPI pass-through", "\\\\.\\Scsi4:", "AACAPI", "INQUIRY", aacapiInquiry, "yyyyyyyyyy--",
     {kError, "returnCode=1 status=8 dataLength=0", "returnCode=1 status=40 dataLength=0",
      "returnCode=1 status=2 dataLength=0", "returnCode=1 status=0 dataLength=32",
      "returnCode=1 status=0 dataLength=40", "returnCode=1 status=0 dataLength=36", "", "returnCode=7",
      "returnCode=1 requestStatus=7"}},
    {"the SIS tunnel's carrier", "\\\\.\\Scsi4:", "AACAPI", "CSMI TUNNEL", tunnelCarrier, "yyyyy-yyyy--",
     {kError, "returnCode=1 status=8", "returnCode=1 status=40", "returnCode=1 status=2", "returnCode=1 status=2",
      "", "returnCode=1 status=0", "", "returnCode=7", "returnCode=1 requestStatus=7"}},
    {"a request the driver answers itself", "\\\\.\\Scsi2:", "CSMISAS", "CSMI GET PHY INFO", phyInfo,
     "yy--y-yyy---",
     {kError, kBusyError, "", "", "returnCode=0 returned=2076", "", "returnCode=0 returned=2080", "",
      "returnCode=7"}},
    {"a request the driver answers itself, in a larger buffer", "\\\\.\\Scsi2:", "CSMIALL", "CSMI GET DRIVER INFO",
     driverInfoInRoom, "yy--y-yyy---",
     {kError, kBusyError, "", "", "returnCode=0 returned=198", "", "returnCode=0 returned=228", "",
      "returnCode=7"}},
    {"a driver's refusal", "\\\\.\\Scsi1:", "BRLCISS", "CISS PASS-THROUGH", cissRefused, "yy----yyy---",
     {kError, kBusyError, "", "", "", "", "returnCode=1", "", "returnCode=7"}},
    {"an NVMe command", "\\\\.\\Scsi3:", "NvmeMini", "NVME IDENTIFY", nvmeIdentify, "yy--y-yyyy--",
     {kError, kBusyError, "", "", "returnCode=0 statusField=0 returnBuffer=4244", "",
      "returnCode=0 statusField=0 returnBuffer=4248", "", "returnCode=7", "returnCode=0 statusField=7"}},
    {"a property query", "\\\\.\\Scsi2:", "STORAGE_QUERY_PROPERTY", "PROPERTY 1 QUERY 0", adapterQuery(0),
     "yy--y-yy----", {kError, kBusyError, "", "", "error=0 returned=28", "", "error=0 returned=32"}},
    {"a query whether a property exists", "\\\\.\\Scsi2:", "STORAGE_QUERY_PROPERTY", "PROPERTY 1 QUERY 1",
     adapterQuery(1), "yy----yy----", {kError, kBusyError, "", "", "", "", "error=0"}},
};

// Each "name=value" of `expected` against the reply's fields.
void expectEnvelope(const Reply& reply, const std::string& expected) {
    std::istringstream in(expected);
    std::string field;
    while (in >> field) {
        const size_t equals = field.find('=');
        const std::string name = field.substr(0, equals);
        ASSERT_EQ(reply.fields.count(name), 1u) << name;
        EXPECT_EQ(reply.fields.at(name), std::stoull(field.substr(equals + 1))) << name;
    }
}

// The request log's record of the last request (the tunnel's carrier is
// recorded under the command it carried once that reached its device).
sim::RequestRecord lastRecord() {
    const std::vector<sim::RequestRecord> log = plat::test::requestLog().entries();
    return log.empty() ? sim::RequestRecord{} : log.back();
}

TEST(FaultKinds, AFaultNamingOnlyRequestsItCannotActOnIsRefusedAtLoad) {
    for (const Row& row : kRows) {
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            const sim::FaultAction action = actionOf(kKinds[k]);
            SCOPED_TRACE(std::string(row.name) + ", " + sim::actionName(action.kind));
            const nlohmann::json fault = {{"match", {{"transport", row.transport}, {"command", row.command}}},
                                          {"action", jsonOf(action)}};
            const storagetest::DescribedMachine machine(nlohmann::json{{"faults", {fault}}}.dump());
            if (row.acts[k] == 'y') {
                EXPECT_TRUE(machine.loaded()) << machine.error();
            } else {
                ASSERT_FALSE(machine.loaded());
                EXPECT_NE(machine.error().find("/storage/faults/0/action/kind: \"" +
                                               std::string(sim::actionName(action.kind)) + "\""),
                          std::string::npos)
                    << machine.error();
            }
        }
    }
}

class FaultKindsOnTheSampleMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded_ = plat::test::loadMachine(testsupport::SampleMachinePath(), &error_); }
    static void TearDownTestSuite() { plat::test::resetMachine(); }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << error_;
        plat::test::faults().clear();
    }
    void TearDown() override { plat::test::faults().clear(); }

private:
    static inline bool loaded_ = false;
    static inline std::string error_;
};

// A fault that acts changes what comes back (a delay, when it comes back)
// and the request log names it; one that cannot act leaves the request as
// it was and unmarked. A hang is held by the thread-kill cases.
TEST_F(FaultKindsOnTheSampleMachine, AFaultActsOnEveryRequestItMatchesAsTheLogShows) {
    plat::test::VirtualClockScope clock;
    for (const Row& row : kRows) {
        HANDLE h = storagetest::openDevice(row.object);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << row.object;
        plat::test::faults().clear();
        const Reply plain = row.send(h);
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            if (kKinds[k] == Kind::Hang) {
                continue;
            }
            const sim::FaultAction action = actionOf(kKinds[k]);
            SCOPED_TRACE(std::string(row.name) + ", " + sim::actionName(action.kind));
            plat::test::faults().clear();
            plat::test::requestLog().clear();
            sim::Fault fault;
            fault.match.transport = row.transport;
            fault.match.command = row.command;
            fault.action = action;
            plat::test::faults().add(fault);
            const uint64_t before = GetTickCount64();
            const Reply faulted = row.send(h);
            const sim::RequestRecord record = lastRecord();
            ASSERT_FALSE(record.command.empty());
            if (row.acts[k] == 'y') {
                EXPECT_EQ(record.fault, sim::describe(action));
                ASSERT_NE(row.envelope[k], nullptr);
                expectEnvelope(faulted, row.envelope[k]);
                if (action.kind == Kind::Delay) {
                    EXPECT_EQ(GetTickCount64() - before, action.milliseconds);
                    EXPECT_EQ(faulted, plain);
                } else {
                    EXPECT_NE(faulted, plain);
                }
                // A long answer's record holds the count it made the envelope claim.
                EXPECT_EQ(record.claimed.has_value(), action.kind == Kind::LongAnswer);
            } else {
                EXPECT_EQ(record.fault, "");
                EXPECT_EQ(faulted, plain);
            }
        }
        CloseHandle(h);
    }
}

// The drive's abort: a CHECK CONDITION on an ATA pass-through request comes
// back with ERR set and ABRT, and the drive does not run the command.
TEST_F(FaultKindsOnTheSampleMachine, ACheckConditionOnAnAtaRequestIsTheDrivesAbort) {
    sim::Fault fault;
    fault.match.transport = "ATA_PASS_THROUGH_DIRECT";
    fault.match.command = "IDENTIFY DEVICE";
    fault.action = actionOf(Kind::CheckCondition);
    plat::test::faults().add(fault);
    HANDLE h = storagetest::openDevice("\\\\.\\Scsi6:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const atatest::Exchange e =
        atatest::send(h, atatest::kIn, {0, 1, 0, 0, 0, 0x40, 0xEC}, {}, std::vector<uint8_t>(512, 0), {0, 1, 0});
    CloseHandle(h);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.record.CurrentTaskFile[6] & 0x89, 0x01);  // ERR, neither BSY nor DRQ
    EXPECT_EQ(e.record.CurrentTaskFile[0], 0x04);         // ABRT
    EXPECT_EQ(e.record.DataTransferLength, 0u);
    EXPECT_EQ(e.data, std::vector<uint8_t>(512, 0));
}

// A short answer matches only requests that move data: a command without
// data is neither cut nor counted toward the fault's nth.
TEST_F(FaultKindsOnTheSampleMachine, AShortAnswerPassesOverACommandWithoutData) {
    sim::Fault fault;
    fault.match.transport = "SCSI_PASS_THROUGH_DIRECT";
    fault.match.nth = 1;
    fault.action = actionOf(Kind::ShortAnswer);
    plat::test::faults().add(fault);
    plat::test::requestLog().clear();
    HANDLE h = storagetest::openDevice("\\\\.\\Scsi0:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    UCHAR address[3] = {0, 1, 0};
    EXPECT_TRUE(storagetest::send(h, {0x00, 0, 0, 0, 0, 0}, 0, {}, address).ok);  // TEST UNIT READY
    EXPECT_EQ(lastRecord().fault, "");
    EXPECT_EQ(storagetest::send(h, kInquiry, 36, {}, address).record.DataTransferLength, 32u);
    EXPECT_EQ(lastRecord().fault, "short answer by 4");
    CloseHandle(h);
}

} // namespace
