// Every fault kind against every kind of request the storage answers: a
// fault acts on each request it matches, as the request log shows, and one
// whose match reaches no request it can act on is refused at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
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

// What came back from a request: the call's outcome and every byte the
// caller can see of the answer.
struct Reply {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Reply&) const = default;
};



const std::vector<uint8_t> kInquiry = {0x12, 0, 0, 0, 36, 0};

template <class T>
void append(std::vector<uint8_t>& bytes, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// The buffer as far as it came back.
Reply ofMiniport(const MiniportRequest& r) {
    Reply reply{r.ok, r.error, r.bytes};
    reply.bytes.resize(std::min<size_t>(r.returned, r.bytes.size()));
    return reply;
}

Reply scsiPassThrough(HANDLE h) {
    UCHAR address[3] = {0, 1, 0};
    storagetest::Exchange e = storagetest::send(h, kInquiry, 36, {}, address);
    Reply r{e.ok, e.error, e.data};
    r.bytes.insert(r.bytes.end(), e.sense.begin(), e.sense.end());
    append(r.bytes, e.record.ScsiStatus);
    append(r.bytes, e.record.DataTransferLength);
    return r;
}

Reply ataPassThrough(HANDLE h) {
    const atatest::Exchange e =
        atatest::send(h, atatest::kIn, {0, 1, 0, 0, 0, 0x40, 0xEC}, {}, std::vector<uint8_t>(512, 0), {0, 1, 0});
    Reply r{e.ok, e.error, e.data};
    append(r.bytes, e.record.CurrentTaskFile);
    append(r.bytes, e.record.DataTransferLength);
    return r;
}

Reply csmiSsp(HANDLE h) { return ofMiniport(storagetest::ssp("CSMISAS", 0x5000C500000000A1, 32, kInquiry, {}, 36).send(h)); }

Reply smpReportGeneral(HANDLE h) { return ofMiniport(storagetest::smp(0x500605B0000000FF, {0x40, 0x00, 0, 0}).send(h)); }

Reply cissInquiry(HANDLE h) {
    const storagetest::Reply r =
        storagetest::cissPassThrough(h, {0, 0, 0, 0, 0, 0, 0, 1}, kInquiry, storagetest::kRead, 36);
    Reply reply{r.ok, r.error, r.data};
    reply.bytes.insert(reply.bytes.end(), r.sense.begin(), r.sense.end());
    append(reply.bytes, r.returnCode);
    append(reply.bytes, r.scsiStatus);
    append(reply.bytes, r.commandStatus);
    append(reply.bytes, r.residual);
    return reply;
}

Reply aacapiInquiry(HANDLE h) { return ofMiniport(storagetest::aacapi(kInquiry, {}, 36, 0x40).send(h)); }

// Controller command 0x68 carrying an INQUIRY in a CSMI SSP buffer to the
// drive at device address 0x501.
Reply tunnelCarrier(HANDLE h) { return ofMiniport(storagetest::sisTunnel(0x501, kInquiry, {}, 36).send(h)); }

Reply phyInfo(HANDLE h) { return ofMiniport(MiniportRequest("CSMISAS", 20, 2080).send(h)); }

// A request of a control code the CISS driver does not know.
Reply cissRefused(HANDLE h) { return ofMiniport(MiniportRequest("BRLCISS", 99, 148).send(h)); }

Reply nvmeIdentify(HANDLE h) {
    MiniportRequest r("NvmeMini", 0xE0002000, 152 + 4096, 1);
    r.put(52, 0x06, 4);
    r.put(52 + 40, 1, 4);  // the controller's data structure
    r.put(132, 2, 4);
    r.put(148, r.bytes.size(), 4);
    return ofMiniport(r.send(h));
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
};

// systemError, busy, taskSetFull, checkCondition, shortAnswer, longAnswer,
// delay, hang, returnCode, commandStatus, wrongSequence, dataRequest.
const Row kRows[] = {
    {"SCSI pass-through", "\\\\.\\Scsi0:", "SCSI_PASS_THROUGH_DIRECT", "INQUIRY", scsiPassThrough, "yyyyyyyy----"},
    {"ATA pass-through", "\\\\.\\Scsi6:", "ATA_PASS_THROUGH_DIRECT", "IDENTIFY DEVICE", ataPassThrough,
     "yy-yyyyy---y"},
    {"CSMI SSP pass-through", "\\\\.\\Scsi2:", "CSMISAS", "INQUIRY", csmiSsp, "yyyyyyyyy---"},
    {"SMP pass-through", "\\\\.\\Scsi2:", "CSMISAS", "SMP REPORT GENERAL", smpReportGeneral, "yy--y-yyy---"},
    {"CISS pass-through", "\\\\.\\Scsi1:", "BRLCISS", "INQUIRY", cissInquiry, "yyyyyyyyyy--"},
    {"AACAPI pass-through", "\\\\.\\Scsi4:", "AACAPI", "INQUIRY", aacapiInquiry, "yyyyyyyyyy--"},
    {"the SIS tunnel's carrier", "\\\\.\\Scsi4:", "AACAPI", "CSMI TUNNEL", tunnelCarrier, "yyyyy-yyyy--"},
    {"a request the driver answers itself", "\\\\.\\Scsi2:", "CSMISAS", "CSMI GET PHY INFO", phyInfo, "yy--y-yyy---"},
    {"a driver's refusal", "\\\\.\\Scsi1:", "BRLCISS", "CISS PASS-THROUGH", cissRefused, "yy----yyy---"},
    {"an NVMe command", "\\\\.\\Scsi3:", "NvmeMini", "NVME IDENTIFY", nvmeIdentify, "yy--y-yyyy--"},
    {"a property query", "\\\\.\\Scsi2:", "STORAGE_QUERY_PROPERTY", "PROPERTY 1 QUERY 0", adapterQuery(0),
     "yy--y-yy----"},
    {"a query whether a property exists", "\\\\.\\Scsi2:", "STORAGE_QUERY_PROPERTY", "PROPERTY 1 QUERY 1",
     adapterQuery(1), "yy----yy----"},
};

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
                if (action.kind == Kind::Delay) {
                    EXPECT_EQ(GetTickCount64() - before, action.milliseconds);
                } else {
                    EXPECT_NE(faulted, plain);
                }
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
