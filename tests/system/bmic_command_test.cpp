// Sending a controller command: the repeats while the controller is not
// ready, their log lines and waits on the clock, and the status the last
// send leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cached_controller.h"
#include "debug_messages.h"
#include "platform/clock.h"
#include "velk/commands/BmicCommand.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/ConcreteBMICDevice.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;
using Kind = sim::FaultAction::Kind;

// Identify controller, counting the hooks a send calls.
struct Identify : BmicCommand {
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0xEE);
    int prepared = 0;
    int processed = 0;
    Identify() {
        Interface::SysMod::Command::BMICRequest& r = *GetRequest();
        r.bOpcode = 0x11;
        r.pData = data.data();
        r.u32DataLength = 1024;
    }
    void PrepareRequest(BMICDevice&) override { ++prepared; }
    void ProcessResponse() override { ++processed; }
};

sim::FaultAction checkCondition(uint8_t key, uint8_t asc) {
    sim::FaultAction action;
    action.kind = Kind::CheckCondition;
    action.sense.key = key;
    action.sense.asc = asc;
    action.sense.ascq = 0x01;
    return action;
}

// CHECK CONDITION with the sense on the `nth` send (every send for 0).
void failSend(uint8_t key, uint8_t asc, unsigned nth) {
    sim::FaultMatch match;
    match.nth = nth;
    inject(match, checkCondition(key, asc));
}

class BmicSend : public CachedController {
protected:
    void SetUp() override {
        CachedController::SetUp();
        plat::test::useVirtualClock(true);
        debugMessages(0x0001);
    }
    void TearDown() override {
        plat::test::useVirtualClock(false);
        CachedController::TearDown();
    }

    // Sends the command and notes the sends, retry lines and waited time.
    bool send(Identify& command) {
        sent();
        const ULONGLONG start = GetTickCount64();
        const bool ok = command.Send(controller);
        waited = GetTickCount64() - start;
        sends = sent();
        retryLines = 0;
        for (const std::string& line : debugMessages(0x0001)) {
            EXPECT_EQ(line, "BMIC COMMAND RETRY");
            ++retryLines;
        }
        return ok;
    }

    ConcreteBMICDevice controller{device(kController), 32, 128};
    ULONGLONG waited = 0;
    size_t sends = 0;
    size_t retryLines = 0;
};

TEST_F(BmicSend, AnAnswerAtTheFirstSendIsNotRepeated) {
    Identify identify;
    identify.SetTimeout(7);
    ASSERT_TRUE(send(identify));
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(retryLines, 0u);
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(identify.data[152], 64);
    EXPECT_EQ(identify.prepared, 1);
    EXPECT_EQ(identify.processed, 1);
    EXPECT_EQ(identify.GetRequest()->u32Timeout, 7u);
    EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_SUCCESS);
    // The send's own sense buffer is not left in the request.
    EXPECT_EQ(identify.GetRequest()->pSense, nullptr);
    EXPECT_EQ(identify.GetRequest()->u32SenseLength, 0u);
}

TEST_F(BmicSend, AUnitAttentionThatNeverClearsEndsAfterSixtyRepeats) {
    failSend(sim::scsi::kUnitAttention, 0x29, 0);
    Identify identify;
    EXPECT_FALSE(send(identify));
    EXPECT_EQ(sends, 61u);
    EXPECT_EQ(retryLines, 60u);
    EXPECT_EQ(waited, 60u * 2000u);
    EXPECT_EQ(identify.prepared, 1);
    EXPECT_EQ(identify.processed, 1);
    EXPECT_EQ(identify.GetCommandStatus(), 1);
    EXPECT_EQ(identify.GetScsiStatus(), 2);
    EXPECT_EQ(identify.GetSenseKey(), 6);
    EXPECT_EQ(identify.GetASC(), 0x29);
    EXPECT_EQ(identify.GetASCQ(), 0x01);
    EXPECT_FALSE(identify.IsStatusMapped());
    EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_FAILURE);
}

// Each answer that asks for a repeat, given for `failures` sends, then the
// controller answers.
TEST_F(BmicSend, ANotReadyAnswerIsRepeatedUntilTheControllerAnswers) {
    struct Case {
        uint8_t key;
        uint8_t asc;
        unsigned failures;
    };
    const Case cases[] = {
        {sim::scsi::kUnitAttention, 0x29, 1},
        {sim::scsi::kNotReady, 0x04, 1},
        {sim::scsi::kIllegalRequest, 0x04, 1},
        {sim::scsi::kNotReady, 0x04, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << "/" << int(c.asc) << " x" << c.failures);
        plat::test::faults().clear();
        for (unsigned n = 1; n <= c.failures; ++n) {
            failSend(c.key, c.asc, n);
        }
        Identify identify;
        EXPECT_TRUE(send(identify));
        EXPECT_EQ(sends, c.failures + 1);
        EXPECT_EQ(retryLines, c.failures);
        EXPECT_EQ(waited, c.failures * 2000u);
        EXPECT_EQ(identify.data[152], 64);
        EXPECT_EQ(identify.GetScsiStatus(), 0);
        EXPECT_EQ(identify.GetSenseKey(), 0);
        EXPECT_EQ(identify.processed, 1);
    }
}

TEST_F(BmicSend, OtherCheckConditionsAreNotRepeated) {
    struct Case {
        uint8_t key;
        uint8_t asc;
    };
    const Case cases[] = {
        {sim::scsi::kNotReady, 0x3A},        // no medium
        {0x03, 0x04},                        // medium error with the not-ready code
        {sim::scsi::kIllegalRequest, 0x24},  // invalid field
        {sim::scsi::kHardwareError, 0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << "/" << int(c.asc));
        plat::test::faults().clear();
        failSend(c.key, c.asc, 0);
        Identify identify;
        EXPECT_FALSE(send(identify));
        EXPECT_EQ(sends, 1u);
        EXPECT_EQ(retryLines, 0u);
        EXPECT_EQ(waited, 0u);
        EXPECT_TRUE(identify.GetStatusText() != ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(identify.GetCommandStatus(), 1);
        EXPECT_EQ(identify.GetScsiStatus(), 2);
        EXPECT_EQ(identify.GetSenseKey(), c.key);
        EXPECT_EQ(identify.GetASC(), c.asc);
        EXPECT_EQ(identify.GetASCQ(), 0x01);
    }
}

TEST_F(BmicSend, ADataUnderrunSucceedsWithItsCommandStatus) {
    sim::FaultAction shortAnswer;
    shortAnswer.kind = Kind::ShortAnswer;
    shortAnswer.bytes = 24;
    inject(sim::FaultMatch{}, shortAnswer);
    Identify identify;
    EXPECT_TRUE(send(identify));
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(identify.GetCommandStatus(), 2);
    EXPECT_EQ(identify.GetScsiStatus(), 0);
    EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_SUCCESS);
}

TEST_F(BmicSend, ATransportFailureIsNotRepeated) {
    inject(sim::FaultMatch{}, systemError(31));
    Identify identify;
    EXPECT_FALSE(send(identify));
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(retryLines, 0u);
    EXPECT_EQ(identify.processed, 1);
    EXPECT_EQ(identify.GetLowLevelStatus(), 31);
    EXPECT_EQ(identify.GetCommandStatus(), 0);
    EXPECT_TRUE(identify.IsStatusMapped());
    EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
}

TEST_F(BmicSend, EachSendStartsFromAResetStatus) {
    failSend(sim::scsi::kHardwareError, 0x44, 1);
    Identify identify;
    EXPECT_FALSE(send(identify));
    EXPECT_EQ(identify.GetSenseKey(), 4);
    EXPECT_TRUE(send(identify));
    EXPECT_EQ(identify.GetCommandStatus(), 0);
    EXPECT_EQ(identify.GetScsiStatus(), 0);
    EXPECT_EQ(identify.GetSenseKey(), 0);
    EXPECT_EQ(identify.GetASC(), 0);
    EXPECT_EQ(identify.prepared, 2);

    inject(sim::FaultMatch{}, systemError(21));
    EXPECT_FALSE(send(identify));
    plat::test::faults().clear();
    EXPECT_TRUE(send(identify));
    EXPECT_EQ(identify.GetLowLevelStatus(), 0);
    EXPECT_EQ(identify.GetStatusText(), ATTR_VALUE_STATUS_SUCCESS);
}

// Two threads sending through one controller learn reply sizes at once:
// each sees the sizes it set, and an opcode first asked about reads 0.
TEST(ControllerTransferSizes, TwoThreadsKeepEachOthersSizes) {
    ConcreteBMICDevice controller(kController, 64, 256);
    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned opcode = t; opcode < 256; opcode += 2) {
                const auto code = static_cast<uint8_t>(opcode);
                mismatches[t] += controller.GetTransferSize(code) != 0;
                controller.SetTransferSize(code, 1000 + opcode);
                mismatches[t] += controller.GetTransferSize(code) != 1000 + opcode;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0}));
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        EXPECT_EQ(controller.GetTransferSize(static_cast<uint8_t>(opcode)), 1000 + opcode);
    }
}

// A size one thread learns is read by another after it, as a flash task
// reads a status whose size another learnt. The reader waits for the
// learner by a flag that orders no memory, so only the controller's own lock
// orders the read after the write: without it the ThreadSanitizer build
// reports a race here, whatever the timing.
TEST(ControllerTransferSizes, ASizeLearntOnOneThreadIsReadOnAnother) {
    ConcreteBMICDevice controller(kController, 64, 256);
    ASSERT_EQ(controller.GetTransferSize(0x12), 0u);  // entered, not yet learnt
    std::atomic<bool> learnt{false};
    uint32_t read = 0;
    std::thread learner([&] {
        controller.SetTransferSize(0x12, 2400);
        learnt.store(true, std::memory_order_relaxed);
    });
    std::thread reader([&] {
        while (!learnt.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        read = controller.GetTransferSize(0x12);
    });
    learner.join();
    reader.join();
    EXPECT_EQ(read, 2400u);
}

}  // namespace
