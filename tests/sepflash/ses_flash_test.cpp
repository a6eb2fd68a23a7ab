// The SES firmware flash of one enclosure processor through the real
// transports: the WRITE BUFFER requests each mode sends (chunks, buffer ids,
// the pause after each full chunk), the arguments it refuses before
// sending, a failing chunk or download, and the wait until the processor
// answers on its array controller again.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ses_flash_machine.h"
#include "system/debug_messages.h"
#include "velk/commands/SCSIWriteBuffer.h"
#include "velk/operations/identity/SepFlashProducts.h"

namespace {

using namespace sesflashtest;

constexpr unsigned kSep = 3;

sim::Fault ProcessorFault(const std::string& command, unsigned nth, sim::FaultAction action)
{
    sim::Fault fault;
    fault.match.target = "ctrl0sep" + std::to_string(kSep);
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action = action;
    return fault;
}

sim::FaultAction FlashError(uint32_t information)
{
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::CheckCondition;
    action.sense.key = sim::scsi::kIllegalRequest;
    action.sense.asc = 0x2C;
    action.sense.information = information;
    return action;
}

class SesFlash : public SesFlashMachine {
protected:
    // A missing processor fails the test here, before its body runs.
    void SetUp() override { Load(""); }

    // ctrl0's processor with these further keys, on virtual time (which
    // the sample machine's description does not use).
    void Load(const std::string& rest)
    {
        LoadProcessors({septest::Processor(kSep, Operations::SepProduct05, "0100", "", rest)});
        plat::test::useVirtualClock(true);
        systemtest::debugMessages(2);
        sep_ = Sep(kSep);
        ASSERT_TRUE(sep_);
    }

    void TearDown() override
    {
        plat::test::useVirtualClock(false);
        SesFlashMachine::TearDown();
    }

    // The instants of the wait's pings, each of which lists the
    // controller's devices afresh, in milliseconds from `start`.
    static std::vector<uint64_t> PingTimes(uint64_t start)
    {
        std::vector<uint64_t> times;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "REPORT PHYSICAL LUNS" && (times.empty() || times.back() != record.timeMs - start)) {
                times.push_back(record.timeMs - start);
            }
        }
        return times;
    }

    DevicePtr sep_;
};

TEST_F(SesFlash, EachModeSendsItsRequestsAndPausesAfterEveryFullChunk)
{
    const uint32_t size = kImage.size();
    struct Case {
        const char* name;
        Arguments arguments;
        std::vector<Request> sent;
        uint64_t pauses;  // milliseconds on the clock
    };
    const Case cases[] = {
        {"mode 7, default transfer size, a short last chunk",
         Download("7", kImage),
         {{7, 0, 0, 4096}, {7, 0, 4096, 4096}, {7, 0, 8192, size - 8192}},
         100},
        {"mode 1 to buffer 2, the image exactly two chunks",
         Download("1", kBufferImage, {{ATTR_NAME_SCSI_WRITE_BUFFER_ID, "2"}}),
         {{1, 2, 0, 4096}, {1, 2, 4096, 4096}},
         100},
        {"mode 14, a transfer size of two chunks",
         Download("14", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "8192"}}),
         {{14, 0, 0, 8192}, {14, 0, 8192, size - 8192}},
         50},
        {"mode 239, the image shorter than the transfer size",
         Download("239", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "16384"}}),
         {{14, 0, 0, size}, {15, 0, 0, 0}},
         0},
        {"mode 239 to buffer 2: the activation names buffer 0",
         Download("239", kBufferImage, {{ATTR_NAME_SCSI_WRITE_BUFFER_ID, "2"}}),
         {{14, 2, 0, 4096}, {14, 2, 4096, 4096}, {15, 0, 0, 0}},
         100},
        {"mode text 495 is mode 239",
         Download("495", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "8192"}}),
         {{14, 0, 0, 8192}, {14, 0, 8192, size - 8192}, {15, 0, 0, 0}},
         50},
        {"mode 5, whatever the transfer size",
         Download("5", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "100"}}),
         {{5, 0, 0, size}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        const uint64_t start = GetTickCount64();
        const Core::OperationReturn result = Flash(sep_, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep_->GetUniqueId());
        EXPECT_EQ(Requests(), c.sent);
        // The processor answered the first ping: only the chunks' pauses passed.
        EXPECT_EQ(GetTickCount64() - start, c.pauses);
        EXPECT_EQ(PingTimes(start), std::vector<uint64_t>{c.pauses});
    }
}

TEST_F(SesFlash, AnActivationIgnoresTheImageArgumentsAndNamesBufferZero)
{
    EXPECT_TRUE(Flash(sep_, Download("14", kImage)).IsSuccess());
    plat::test::requestLog().clear();
    const Core::OperationReturn result =
        Flash(sep_, {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "15"},
                     {ATTR_NAME_BUFFER_SIZE, "-1"},
                     {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"},
                     {ATTR_NAME_SCSI_WRITE_BUFFER_ID, "2"}});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Requests(), (std::vector<Request>{{15, 0, 0, 0}}));
}

TEST_F(SesFlash, RefusedArgumentsSendNothing)
{
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(kImage.data()));
    struct Case {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;  // "" when none is named
        bool namesProcessor;
    };
    const Case cases[] = {
        {"nothing given: the size is the last one missing", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_BUFFER_SIZE, false},
        {"no mode", {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "10"}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_WRITE_BUFFER_MODE, false},
        {"no address", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"}, {ATTR_NAME_BUFFER_SIZE, "10"}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS, false},
        {"transfer size 0", Download("7", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, false},
        {"negative transfer size", Download("239", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "-4096"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, false},
        {"negative size", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"}, {ATTR_NAME_BUFFER_ADDRESS, address},
                           {ATTR_NAME_BUFFER_SIZE, "-1"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, false},
        {"address 0 with a size", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"}, {ATTR_NAME_BUFFER_ADDRESS, "0"},
                                   {ATTR_NAME_BUFFER_SIZE, "10"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS, false},
        {"an empty image in chunks", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "1"}, {ATTR_NAME_BUFFER_ADDRESS, address},
                                      {ATTR_NAME_BUFFER_SIZE, "0"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, false},
        {"a size past the 24-bit fields", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"},
                                           {ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "16777216"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, false},
        {"mode text 300 is mode 44", Download("300", kImage), ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        const Core::OperationReturn result = Flash(sep_, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
        EXPECT_EQ(result.HasAttribute(ATTR_NAME_UNIQUE_ID), c.namesProcessor);
        EXPECT_EQ(plat::test::requestLog().size(), 0u);
        const std::vector<std::string> logged =
            c.namesProcessor
                ? std::vector<std::string>{"Flash started SCSI WRITE BUFFER - mode:0x2C,ts:4096", "Flash failed"}
                : std::vector<std::string>{};
        EXPECT_EQ(systemtest::debugMessages(2), logged);
    }
}

TEST_F(SesFlash, AFailedDownloadEndsTheTransferWithItsStatusAndIsNeitherActivatedNorWaitedFor)
{
    sim::FaultAction systemError;
    systemError.kind = sim::FaultAction::Kind::SystemError;
    systemError.error = 31;
    struct Case {
        const char* name;
        Arguments arguments;
        std::optional<sim::Fault> fault;
        std::vector<Request> sent;
        const char* status;
        const char* additionalStatus;  // "" when none
    };
    const Case cases[] = {
        {"the second chunk of mode 7", Download("7", kImage), ProcessorFault("WRITE BUFFER", 2, FlashError(0)),
         {{7, 0, 0, 4096}, {7, 0, 4096, 4096}}, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, ""},
        {"mode 239's download with a flash error", Download("239", kImage),
         ProcessorFault("WRITE BUFFER", 1, FlashError(0x01020304)), {{14, 0, 0, 4096}},
         ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, "16909060"},
        {"mode 239's download unsent", Download("239", kImage), ProcessorFault("WRITE BUFFER", 3, systemError),
         {{14, 0, 0, 4096}, {14, 0, 4096, 4096}, {14, 0, 8192, 17}}, ATTR_VALUE_STATUS_COMMUNICATION_ERROR, ""},
        {"a buffer the processor takes no image in",
         Download("7", kImage, {{ATTR_NAME_SCSI_WRITE_BUFFER_ID, "5"}}), std::nullopt, {{7, 5, 0, 4096}},
         ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        if (c.fault) plat::test::faults().add(*c.fault);
        plat::test::requestLog().clear();
        const uint64_t start = GetTickCount64();
        const Core::OperationReturn result = Flash(sep_, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ADDITIONAL_STATUS), c.additionalStatus);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep_->GetUniqueId());
        EXPECT_EQ(Requests(), c.sent);
        EXPECT_TRUE(PingTimes(start).empty());
        EXPECT_EQ(systemtest::debugMessages(2).back(), "Flash failed");
    }
}

TEST_F(SesFlash, AProcessorThatDoesNotAnswerIsPingedFiveTimesOverAMinuteAndTheFlashStillSucceeds)
{
    sim::FaultAction unanswered;
    unanswered.kind = sim::FaultAction::Kind::SystemError;
    unanswered.error = 31;
    plat::test::faults().add(ProcessorFault("BMIC READ 0x15", 0, unanswered));
    const uint64_t start = GetTickCount64();
    const Core::OperationReturn result = Flash(sep_, Download("5", kImage));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(PingTimes(start), (std::vector<uint64_t>{0, 15000, 30000, 45000, 60000}));
    EXPECT_EQ(GetTickCount64() - start, 60000u);
    EXPECT_EQ(systemtest::debugMessages(2),
              (std::vector<std::string>{"Flash started SCSI WRITE BUFFER - mode:0x05,ts:4096",
                                        "Waiting for device (max 60 seconds)",
                                        "WARNING: Device did not answer ping after 60 seconds!", "Flash succeeded"}));
}

TEST_F(SesFlash, TheWaitEndsAtThePingThatFindsTheRestartedProcessorUnderItsNewNumber)
{
    ASSERT_NO_FATAL_FAILURE(Load(R"("restart":{"absentMilliseconds":20000,"number":40})"));
    const uint64_t start = GetTickCount64();
    const Core::OperationReturn result =
        Flash(sep_, Download("239", kImage, {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "16384"}}));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(PingTimes(start), (std::vector<uint64_t>{0, 15000, 30000}));
    EXPECT_EQ(GetTickCount64() - start, 30000u);
}

// One WRITE BUFFER request of a test's making: `length` bytes of `data`
// at `offset` of the named buffer.
class Segment : public SCSIWriteBuffer {
public:
    Segment(uint8_t mode, const uint8_t* data, uint32_t offset, uint32_t length, uint8_t bufferId)
        : SCSIWriteBuffer(mode, data, length, bufferId)
    {
        SetSegment(data, offset, length);
    }
};

TEST_F(SesFlash, TheProcessorKeepsADownloadToTheBufferItBeganInAndActivatesNamingNone)
{
    const uint8_t* image = kBufferImage.data();
    struct Case {
        const char* name;
        Segment request;
        uint8_t asc;  // 0: taken
    };
    Case cases[] = {
        {"the first segment, to buffer 2", Segment(14, image, 0, 4096, 2), 0},
        {"the next one, to buffer 0", Segment(14, image + 4096, 4096, 4096, 0), 0x24},
        {"a buffer no image is written to", Segment(14, image, 0, 4096, 3), 0x24},
        {"the whole download to buffer 2", Segment(14, image, 0, 8192, 2), 0},
        {"an activation naming buffer 2", Segment(15, nullptr, 0, 0, 2), 0x24},
        {"an activation naming none", Segment(15, nullptr, 0, 0, 0), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        EXPECT_EQ(c.request.Send(dynamic_cast<Schema::SEP&>(*sep_)), c.asc == 0);
        ASSERT_EQ(WriteBuffers().size(), 1u);
        EXPECT_EQ(WriteBuffers()[0].asc, c.asc);
    }
}

TEST_F(SesFlash, AProcessorBehindTheHostBusAdapterIsFlashedWithoutWaiting)
{
    const DevicePtr sep = HbaProcessor();
    ASSERT_TRUE(sep);
    const uint64_t start = GetTickCount64();
    const Core::OperationReturn result = Flash(sep, Download("7", kImage));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetUniqueId());
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(GetTickCount64() - start, 100u);
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        EXPECT_EQ(record.command, "WRITE BUFFER");
    }
}

}  // namespace
