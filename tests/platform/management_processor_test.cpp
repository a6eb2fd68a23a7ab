// The simulated management processor through its channel library, called
// directly: what it checks in the calls it receives and how it answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/testing.h"
#include "sim/machine.h"
#include "sim/faults.h"
#include "sim/management_processor.h"
#include "sim/request_log.h"

namespace {

using Initialize = uint32_t (*)(uint32_t);
using Create = uint32_t (*)(uint32_t, void**, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using Send = uint32_t (*)(void*, const uint8_t*, uint32_t, uint32_t*, uint32_t);
using Receive = uint32_t (*)(void*, uint8_t*, uint32_t, uint32_t*, const uint32_t*);
using Close = uint32_t (*)(void*);

// Each test gets a default machine with a management processor described, which is what puts
// BrlCi.dll in the system directory, then resolves five of the library's exports.
class ManagementProcessor : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        auto machine = sim::Machine::makeDefault();
        machine->managementProcessor = sim::ManagementProcessorDescription{};
        sim::setCurrentMachine(std::move(machine));
        HMODULE library = LoadLibraryExW(u"BrlCi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Stopping here keeps the tests from calling null function pointers.
        ASSERT_NE(library, nullptr);
        initialize = reinterpret_cast<Initialize>(GetProcAddress(library, "BrlCiInitialize"));
        create = reinterpret_cast<Create>(GetProcAddress(library, "BrlCiCreate"));
        send = reinterpret_cast<Send>(GetProcAddress(library, "BrlCiSend"));
        receive = reinterpret_cast<Receive>(GetProcAddress(library, "BrlCiRecv"));
        close = reinterpret_cast<Close>(GetProcAddress(library, "BrlCiClose"));
    }
    void TearDown() override { plat::test::resetMachine(); }

    // length may differ from packet.size() to test mismatches; status starts at 99 so an untouched
    // out-parameter shows up, and the byte count the send returns is kept in sentBytes.
    uint32_t sendPacket(void* handle, const std::vector<uint8_t>& packet, uint32_t length)
    {
        uint32_t status = 99;
        sentBytes = send(handle, packet.data(), length, &status, 0);
        return status;
    }

    Initialize initialize = nullptr;
    Create create = nullptr;
    Send send = nullptr;
    Receive receive = nullptr;
    Close close = nullptr;
    uint32_t sentBytes = 0;  // what the last send answered
    // The exact elapsed times asserted below rely on this clock scope rather than real time.
    plat::test::VirtualClockScope clock;
};

// As the tests use it: byte 0 equals the length, byte 2 is the sequence number echoed in the
// reply, byte 6 must be zero, and byte 12 is the argument, where 2 counts a power cycle and 3 is
// an unknown request.
const std::vector<uint8_t> kPowerCycle = {16, 0, 7, 0, 0x98, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};

TEST_F(ManagementProcessor, ChecksTheCallsItReceives)
{
    void* handle = nullptr;
    // Creating before initializing is refused with its own status.
    EXPECT_EQ(create(0, &handle, 2, 4096, 2, 4096, 0, 0), sim::channel_status::kNotInitialized);
    // Only 0 is accepted as the initialize argument.
    EXPECT_EQ(initialize(1), sim::channel_status::kBadArgument);
    ASSERT_EQ(initialize(0), 0u);
    // A zero third argument and a null handle out-pointer are each refused before a handle is
    // made.
    EXPECT_EQ(create(0, &handle, 0, 4096, 2, 4096, 0, 0), sim::channel_status::kBadArgument);
    EXPECT_EQ(create(0, nullptr, 2, 4096, 2, 4096, 0, 0), sim::channel_status::kBadArgument);
    ASSERT_EQ(create(0, &handle, 2, 4096, 2, 4096, 0, 0), 0u);

    // The full 16-byte packet sent with length 12, so the count disagrees with the 16 in byte 0.
    std::vector<uint8_t> longerThanSent = kPowerCycle;
    std::vector<uint8_t> nonZeroWord = kPowerCycle;
    nonZeroWord[6] = 1;
    EXPECT_EQ(sendPacket(handle, longerThanSent, 12), sim::channel_status::kBadArgument);
    EXPECT_EQ(sendPacket(handle, nonZeroWord, 16), sim::channel_status::kBadArgument);
    // Seven bytes is refused even though the bytes themselves are valid.
    EXPECT_EQ(sendPacket(handle, kPowerCycle, 7), sim::channel_status::kBadArgument);
    int stranger = 0;
    // An address create never returned is reported as a bad handle, not a bad argument.
    EXPECT_EQ(sendPacket(&stranger, kPowerCycle, 16), sim::channel_status::kBadHandle);
    // None of the refused sends reached the processor, so no power cycle was counted.
    EXPECT_EQ(sim::managementProcessorState().auxPowerCycles, 0u);

    ASSERT_EQ(close(handle), 0u);
    // After close the handle is gone, so closing or sending on it again fails as a bad handle.
    EXPECT_EQ(close(handle), sim::channel_status::kBadHandle);
    EXPECT_EQ(sendPacket(handle, kPowerCycle, 16), sim::channel_status::kBadHandle);
}

TEST_F(ManagementProcessor, AnswersEachRequestInTurnAndTimesOutWhenNothingIsQueued)
{
    void* handle = nullptr;
    ASSERT_EQ(initialize(0), 0u);
    ASSERT_EQ(create(0, &handle, 2, 4096, 2, 4096, 0, 0), 0u);
    std::vector<uint8_t> otherArgument = kPowerCycle;
    // Sequence 8 and argument 3 let the second reply be told apart from the first.
    otherArgument[12] = 3;
    otherArgument[2] = 8;
    ASSERT_EQ(sendPacket(handle, kPowerCycle, 16), 0u);
    ASSERT_EQ(sendPacket(handle, otherArgument, 16), 0u);

    struct Expected {
        uint8_t sequence;
        uint8_t errorCode;
    };
    // Replies come in the order the requests were sent; the buffer is prefilled with 0xEE so every
    // compared byte is proven written.
    for (const Expected e : {Expected{7, 0}, Expected{8, sim::kUnknownRequest}}) {
        std::vector<uint8_t> reply(16, 0xEE);
        uint32_t status = 99;
        const uint32_t timeout = 20000;
        EXPECT_EQ(receive(handle, reply.data(), 16, &status, &timeout), 16u);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(reply, (std::vector<uint8_t>{16, 0, e.sequence, 0, 0x98, 0, 0, 0, e.errorCode, 0, 0, 0, 0, 0, 0, 0}));
    }
    // Only the request with argument 2 counted a power cycle.
    EXPECT_EQ(sim::managementProcessorState().auxPowerCycles, 1u);

    const ULONGLONG start = GetTickCount64();
    std::vector<uint8_t> reply(16);
    uint32_t status = 99;
    const uint32_t timeout = 2500;
    // With nothing queued the receive returns no bytes, and the clock advanced by exactly the full
    // timeout.
    EXPECT_EQ(receive(handle, reply.data(), 16, &status, &timeout), 0u);
    EXPECT_EQ(status, sim::channel_status::kTimedOut);
    EXPECT_EQ(GetTickCount64() - start, 2500u);
}

// Each case: one fault on the channel's calls, a power-cycle request sent,
// then receives until the reply with its own sequence number comes or the
// receive times out.
TEST_F(ManagementProcessor, InjectedFaultsChangeTheAnswerAndAreLogged)
{
    using Kind = sim::FaultAction::Kind;
    // This struct hides the Receive function-pointer alias inside this test.
    struct Receive {
        uint32_t status;
        uint32_t bytes;
        uint8_t sequence;   // of the reply, when bytes came
        uint8_t errorCode;  // of the reply, when bytes came
        ULONGLONG afterMs;  // on the clock since the receive was called
    };
    struct Case {
        const char* name;
        const char* call;
        Kind kind;
        uint32_t value;
        uint32_t sendStatus;
        uint32_t sent;  // the bytes the send answers
        std::vector<Receive> receives;
        unsigned powerCycles;
    };
    // The value column fills whichever field the kind uses: send busy returns status 20 with
    // nothing sent, so the receive waits 20000 ms; ShortAnswer 4 on a receive delivers 12 of 16
    // bytes; CommandStatus 5 appears in byte 8 and no power cycle is counted.
    const Case cases[] = {
        {"send busy: nothing sent", "BrlCiSend", Kind::ReturnCode, 20, 20, 0, {{7, 0, 0, 0, 20000}}, 0},
        {"send late", "BrlCiSend", Kind::Delay, 300, 0, 16, {{0, 16, 7, 0, 0}}, 1},
        {"runt sent: dropped unanswered", "BrlCiSend", Kind::ShortAnswer, 4, 0, 12, {{7, 0, 0, 0, 20000}}, 0},
        {"receive again: the reply waits", "BrlCiRecv", Kind::ReturnCode, 21, 0, 16, {{21, 0, 0, 0, 0}, {0, 16, 7, 0, 0}}, 1},
        {"runt", "BrlCiRecv", Kind::ShortAnswer, 4, 0, 16, {{0, 12, 7, 0, 0}}, 1},
        {"stray reply first", "BrlCiRecv", Kind::WrongSequence, 0, 0, 16, {{0, 16, 8, 0, 0}, {0, 16, 7, 0, 0}}, 1},
        {"refused", "BrlCiRecv", Kind::CommandStatus, 5, 0, 16, {{0, 16, 7, 5, 0}}, 0},
        {"reply late", "BrlCiRecv", Kind::Delay, 1500, 0, 16, {{0, 16, 7, 0, 1500}}, 1},
        {"reply after the time-out", "BrlCiRecv", Kind::Delay, 25000, 0, 16, {{7, 0, 0, 0, 20000}, {0, 16, 7, 0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp and TearDown are called by hand so each case starts from a reset machine and
        // freshly resolved functions.
        SetUp();
        void* handle = nullptr;
        ASSERT_EQ(initialize(0), 0u);
        ASSERT_EQ(create(0, &handle, 2, 4096, 2, 4096, 0, 0), 0u);
        sim::Fault fault;
        fault.match.object = sim::kChannelLibrary;
        fault.match.command = c.call;
        // Only the first matching call is affected, which is why the receive-again and stray-reply
        // cases succeed on their second receive.
        fault.match.nth = 1;
        fault.action.kind = c.kind;
        fault.action.error = c.value;
        fault.action.bytes = c.value;
        fault.action.milliseconds = c.value;
        sim::faults().add(fault);

        EXPECT_EQ(sendPacket(handle, kPowerCycle, 16), c.sendStatus);
        EXPECT_EQ(sentBytes, c.sent);
        for (const Receive& r : c.receives) {
            std::vector<uint8_t> reply(16, 0xEE);
            uint32_t status = 99;
            const uint32_t timeout = 20000;
            const ULONGLONG start = GetTickCount64();
            EXPECT_EQ(receive(handle, reply.data(), 16, &status, &timeout), r.bytes);
            EXPECT_EQ(status, r.status);
            EXPECT_EQ(GetTickCount64() - start, r.afterMs);
            // The sequence is checked only when bytes came, and the error code only when byte 8
            // was delivered.
            if (r.bytes > 0) {
                EXPECT_EQ(reply[0], 16);  // a runt still says 16
                EXPECT_EQ(reply[2], r.sequence);
            }
            if (r.bytes > 8) {
                EXPECT_EQ(reply[8], r.errorCode);
            }
        }
        EXPECT_EQ(sim::managementProcessorState().auxPowerCycles, c.powerCycles);

        std::optional<sim::RequestRecord> faulted;
        // Every logged request must belong to the channel library, and exactly one may carry a
        // fault, the one for the faulted call.
        for (const sim::RequestRecord& record : sim::requestLog().entries()) {
            EXPECT_EQ(record.object, "BrlCi.dll");
            if (!record.fault.empty()) {
                EXPECT_FALSE(faulted) << "a second faulted record: " << record.command;
                faulted = record;
            }
        }
        ASSERT_TRUE(faulted);
        EXPECT_EQ(faulted->command, c.call);
        TearDown();
    }
}

} // namespace
