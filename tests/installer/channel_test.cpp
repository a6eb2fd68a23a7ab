// The management-processor channel through the simulated channel library:
// opening, the auxiliary power-cycle request with its retries and reply
// checks, the start-up's power-cycle step, and closing at clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "platform/clock.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/management_processor.h"
#include "sim/request_log.h"
#include "startup_fixture.h"

namespace {

using installertest::exitOf;
using installertest::requestCount;
using installertest::useMachine;
using Kind = sim::FaultAction::Kind;

// A fault on one of the channel library's calls; nth 0 hits every call.
void inject(const std::string& command, Kind kind, uint32_t value = 0, unsigned nth = 0)
{
    sim::Fault fault;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = kind;
    // The one value fills the error, byte and delay fields alike; the fault kind decides which of
    // them applies.
    fault.action.error = value;
    fault.action.bytes = value;
    fault.action.milliseconds = value;
    sim::faults().add(fault);
}

// Counts matches that may overlap, since each search resumes one character after the previous
// match; the tests use it to check how often a log line appears.
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class Channel : public installertest::InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        // Each test starts with a management processor present; cases that need none call
        // useMachine(false).
        useMachine(true);
    }

    void TearDown() override
    {
        InstallerFixture::TearDown();
        // The simulated machine is reset after the base teardown, so the next test starts from a
        // clean machine.
        plat::test::resetMachine();
    }

    // A virtual clock, so the first test can measure the wait in openChannel exactly through
    // GetTickCount64.
    plat::test::VirtualClockScope clock;
};

// The advice shown whenever the power-cycle request cannot be sent; several tests append it to the
// expected host and details text.
const std::string kAdvice =
    "Please perform a complete power cycle (un-plug and re-plug the power cord) to the server for CPLD upgrade to "
    "take effect.";

TEST_F(Channel, OpeningLoadsTheLibraryAfterItsProbeAndCreatesTheChannel)
{
    const ULONGLONG start = GetTickCount64();
    installer->openChannel();
    EXPECT_EQ(GetTickCount64() - start, 500u);  // the wait after the probe
    EXPECT_EQ(engineeringLog(), "BrlCi.dll found\nInitialize the channel interface success.\n");
    EXPECT_EQ(host(), "");
    EXPECT_EQ(sim::managementProcessorState().openChannels, 1u);
}

TEST_F(Channel, AChannelThatCannotOpenStaysClosedAndIsSaidSo)
{
    struct Case {
        const char* name;
        bool processor;
        const char* failingCall;  // with status 5
        std::string log;
        std::string host;
    };
    const Case cases[] = {
        {"no management processor", false, nullptr, "Setup is unable to load a setup DLL : BrlCi.dll missing\n",
         "Initialize Channel Interface failed.\n"},
        {"initialisation refused", true, "BrlCiInitialize",
         "BrlCi.dll found\nInitialize the channel interface failed: 5\n", "Initialize Channel Interface failed.\n"},
        {"creation refused", true, "BrlCiCreate",
         "BrlCi.dll found\nInitialize the channel interface success.\n\nCIERROR: Unknown channel status\n",
         "Create Channel Interface failed\n"},
    };
    // Each case builds its own logger and installer and decides whether a processor exists before
    // opening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMachine(c.processor);
        logger = std::make_unique<installertest::TestLogger>();
        installer = std::make_unique<installertest::TestInstaller>(logger.get());
        if (c.failingCall != nullptr) {
            // Status 5 on the named call. The creation case shows the library loaded and
            // initialised before the create failed.
            inject(c.failingCall, Kind::ReturnCode, 5);
        }
        installer->openChannel();
        EXPECT_EQ(engineeringLog(), c.log + c.host);
        EXPECT_EQ(host(), c.host);
        EXPECT_EQ(console(), c.host);

        // Closed for the run: the power-cycle step asks nothing and fails.
        const auto [status, details] = exitOf([&] { installer->runAuxPowerCycle(); });
        EXPECT_EQ(status, 106);
        EXPECT_EQ(details, "\n\tAUX Power Cycle request failed. " + kAdvice);
        EXPECT_EQ(host(), c.host + "\nCould not send AUX Power Cycle request.\n" + kAdvice + "\n");
        // No send reached the library, so the step never tried a channel that is not open.
        EXPECT_EQ(requestCount("BrlCiSend"), 0u);
        const std::string before = engineeringLog();
        // Closing a channel that never opened writes nothing to the log.
        installer->closeChannel();
        EXPECT_EQ(engineeringLog(), before);
    }
}

TEST_F(Channel, PowerCycleStepSendsTheRequestAndEndsTheRun)
{
    installer->openChannel();
    const auto [status, details] = exitOf([&] { installer->runAuxPowerCycle(); });
    // Status 3 ends the run after a sent request; every failing path in these tests exits with
    // 106.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(details, "\n\tAUX Power Cycle request sent successfully.");
    // The request's own line, then the step's.
    EXPECT_EQ(host(), "AUX Power Cycle request sent successfully.\n\nAUX Power Cycle request sent successfully.\n");
    // The reply carries SEQ:16 and the try line records a return of 1, which these tests treat as
    // success.
    EXPECT_NE(engineeringLog().find("CMD:0x98 LEN:0x10 SEQ:16 RSP ERR:0\nAUX Power Cycle request sent successfully.\n"
                                    "try #0: Host Reset Aux Power Cycle request retunred 1\n"
                                    "\nAUX Power Cycle request sent successfully.\n"),
              std::string::npos)
        << engineeringLog();
    EXPECT_EQ(sim::managementProcessorState().auxPowerCycles, 1u);

    // On the wire: the 16-byte request with sequence 0, and its reply.
    std::vector<sim::RequestRecord> sent;
    for (const sim::RequestRecord& r : sim::requestLog().entries()) {
        if (r.command == "BrlCiSend" || r.command == "BrlCiRecv") {
            sent.push_back(r);
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dataOut.head,
              (std::vector<uint8_t>{16, 0, 0, 0, 0x98, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(sent[1].command, "BrlCiRecv");
    // The receive asks for the 16 bytes of a reply.
    EXPECT_EQ(sent[1].transferLength, 16u);
}

// Each case: faults on the channel calls, then the power-cycle step.
TEST_F(Channel, PowerCycleRequestRetriesAndReplyChecks)
{
    struct Fault {
        const char* command;
        Kind kind;
        uint32_t value;
        unsigned nth;
    };
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        int32_t status;                                  // of the step
        std::vector<std::pair<std::string, size_t>> log;  // lines and how often
        unsigned powerCycles;
    };
    const std::string tried0 = "try #0: Host Reset Aux Power Cycle request retunred 0\n";
    const std::string tried1 = "try #1: Host Reset Aux Power Cycle request retunred 1\n";
    // nth counts calls from 1, and 0 hits every call. Busy sends retry ten times per try (10 down
    // to 1), so three tries log 30 retries; three busy sends log 10, 9, 8 and the fourth succeeds.
    // Status 9 is not retried. A runt reply of 12 bytes fails the first try, yet the processor
    // cycled twice, and the second request carries SEQ:17. SEQ:18 marks the third try. A 20000 ms
    // delay times out the receive with status 7; a 1500 ms delay does not.
    const Case cases[] = {
        {"send busy ten times, every try",
         {{"BrlCiSend", Kind::ReturnCode, 20, 0}},
         106,
         {{"BrlCiSend failed with status 20, Re-try Send 10 \n", 3},
          {"BrlCiSend failed with status 20, Re-try Send 1 \n", 3},
          {"Re-try Send", 30},
          {"Send Command failed: status 20\n", 3},
          {"try #2: Host Reset Aux Power Cycle request retunred 0\n", 1}},
         0},
        {"send busy three times",
         {{"BrlCiSend", Kind::ReturnCode, 20, 1}, {"BrlCiSend", Kind::ReturnCode, 20, 2},
          {"BrlCiSend", Kind::ReturnCode, 20, 3}},
         3,
         {{"Re-try Send 10 \n", 1}, {"Re-try Send 8 \n", 1}, {"Re-try Send", 3}, {"Send Command failed", 0}},
         1},
        {"another send failure ends the try",
         {{"BrlCiSend", Kind::ReturnCode, 9, 1}},
         3,
         {{"Send Command failed: status 9\n", 1}, {"Re-try Send", 0}, {tried0, 1}, {tried1, 1}},
         1},
        {"out of sequence every time",
         {{"BrlCiRecv", Kind::WrongSequence, 0, 0}},
         106,
         {{"Out of sequence response (0000/0001)\nCMD:0x98 LEN:0x10 SEQ:0\n", 12},
          {"AUX Power Cycle request failed\n", 3}},
         0},
        {"out of sequence once",
         {{"BrlCiRecv", Kind::WrongSequence, 0, 1}},
         3,
         {{"Out of sequence response (0000/0001)\n", 1}, {"try #0: Host Reset Aux Power Cycle request retunred 1\n", 1}},
         1},
        {"receive again twice",
         {{"BrlCiRecv", Kind::ReturnCode, 21, 1}, {"BrlCiRecv", Kind::ReturnCode, 21, 2}},
         3,
         {{"Received Command failed: status 21\n", 2},
          {"Retry CMD:0x98 LEN:0x10 SEQ:0\nRetrying Recv: 0\n", 1},
          {"Retry CMD:0x98 LEN:0x10 SEQ:0\nRetrying Recv: 1\n", 1}},
         1},
        {"receive again four times",
         {{"BrlCiRecv", Kind::ReturnCode, 21, 1}, {"BrlCiRecv", Kind::ReturnCode, 21, 2},
          {"BrlCiRecv", Kind::ReturnCode, 21, 3}, {"BrlCiRecv", Kind::ReturnCode, 21, 4}},
         3,
         {{"Retrying Recv: 3\n", 1}, {"CMD:0x98 LEN:0x10 SEQ:16 RSP ERR:0\n", 1}, {tried0, 1}, {tried1, 1}},
         1},
        {"runt, then a second try",
         {{"BrlCiRecv", Kind::ShortAnswer, 4, 1}},
         3,
         {{"Recv: Runt packet (Header length = 16):(Return Length = 12)\nReceived Command failed: status 22\n", 1},
          {"Retrying Recv", 0},
          {"CMD:0x98 LEN:0x10 SEQ:16 RSP ERR:0\nAUX Power Cycle request failed\n", 1},
          {"CMD:0x98 LEN:0x10 SEQ:17 RSP ERR:0\nAUX Power Cycle request sent successfully.\n", 1},
          {tried0, 1},
          {tried1, 1}},
         2},  // the processor took the first request too; only its reply was cut
        // Done, with nothing received: the buffer's header is not the reply's.
        {"empty reply",
         {{"BrlCiRecv", Kind::ShortAnswer, 16, 1}},
         3,
         {{"Recv: Runt packet (Header length = 0):(Return Length = 0)\nReceived Command failed: status 22\n", 1},
          {tried0, 1},
          {tried1, 1}},
         2},
        {"error code from the processor",
         {{"BrlCiRecv", Kind::CommandStatus, 5, 0}},
         106,
         {{"CMD:0x98 LEN:0x10 SEQ:16 RSP ERR:5\nCMD:0x98 LEN:0x10 SEQ:16\nAUX Power Cycle: ErrorCode = 5\n"
           "AUX Power Cycle request failed\n",
           1},
          {"SEQ:18 RSP ERR:5\n", 1}},
         0},
        {"reply later than the receive waits",
         {{"BrlCiRecv", Kind::Delay, 20000, 1}},
         3,
         {{"Received Command failed: status 7\n", 1}, {tried0, 1}, {tried1, 1}},
         1},
        {"reply a little late", {{"BrlCiRecv", Kind::Delay, 1500, 0}}, 3, {{tried0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMachine(true);
        logger = std::make_unique<installertest::TestLogger>();
        // A fresh machine, logger and installer per case, so log counts and power cycles belong to
        // this case only.
        installer = std::make_unique<installertest::TestInstaller>(logger.get());
        installer->openChannel();
        for (const Fault& f : c.faults) {
            inject(f.command, f.kind, f.value, f.nth);
        }
        const auto [status, details] = exitOf([&] { installer->runAuxPowerCycle(); });
        // Status of the step itself: 3 once any try succeeds, 106 when all fail.
        EXPECT_EQ(status, c.status);
        const std::string log = engineeringLog();
        for (const auto& [line, times] : c.log) {
            EXPECT_EQ(count(log, line), times) << line << "\n---\n" << log;
        }
        EXPECT_EQ(sim::managementProcessorState().auxPowerCycles, c.powerCycles);
        // Every failing case uses up three tries, each logged as returning 0, and tells the host
        // to power-cycle by hand.
        if (c.status == 106) {
            EXPECT_EQ(count(log, "retunred 0"), 3u);
            EXPECT_NE(host().find("\nCould not send AUX Power Cycle request.\n" + kAdvice + "\n"), std::string::npos);
        }
    }
}

TEST_F(Channel, ClosingReportsTheLibrarysAnswer)
{
    installer->closeChannel();  // never opened: nothing to say
    EXPECT_EQ(engineeringLog(), "");

    installer->openChannel();
    // nth 1 fails only the first close. The channel stays open, so the next close succeeds.
    inject("BrlCiClose", Kind::ReturnCode, 9, 1);
    installer->closeChannel();
    EXPECT_NE(engineeringLog().find("Channel Interface close failed: 9\n"), std::string::npos);
    EXPECT_EQ(sim::managementProcessorState().openChannels, 1u);
    installer->closeChannel();
    EXPECT_NE(engineeringLog().find("Connection to target Channel Interface closed.\n"), std::string::npos);
    EXPECT_EQ(sim::managementProcessorState().openChannels, 0u);

    // Closed once: a second clean-up hands the released handle back to no one.
    const std::string closed = engineeringLog();
    installer->closeChannel();
    EXPECT_EQ(engineeringLog(), closed);
    // Two closes reached the library, the failed one and the successful one; the third never left
    // the installer.
    EXPECT_EQ(requestCount("BrlCiClose"), 2u);
}

TEST_F(Channel, UnloadWithoutInstallClosesTheOpenChannel)
{
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe");
    installertest::writeFile(u"C:\\ZKENTRY1.xml", installertest::componentXml("Component.xml"));
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    ASSERT_TRUE(getComponentMain()->IsInitialized());
    ASSERT_EQ(sim::managementProcessorState().openChannels, 1u);  // start-up opened it
    ComponentLogger& componentLogger = getComponentMain()->Logger();
    const std::string before = componentLogger.engineeringLog()->getHistory();
    EXPECT_EQ(before.find("Connection to target Channel Interface closed."), std::string::npos);
    // Unloading without an install still closes the channel that start-up opened, with exactly one
    // close call.
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(sim::managementProcessorState().openChannels, 0u);
    EXPECT_EQ(requestCount("BrlCiClose"), 1u);
}

TEST_F(Channel, AuxPowerCycleOptionEndsTheRunForTheHost)
{
    struct Case {
        const char* name;
        bool processor;
        bool refused;  // the processor answers every request with an error code
        int status;
        std::string text;
        unsigned sends;
    };
    const std::string failed = "AUX Power Cycle request failed. " + kAdvice + "\r\n";
    // A present processor ends the install with status 3 and the success line. An absent processor
    // or one that refuses gives 0 and the fatal error text, the refusing one after three sends.
    const Case cases[] = {
        {"present", true, false, 3,
         "\r\n\tAUX Power Cycle request sent successfully.\r\nUpdate not attempted (or interrupted).", 1},
        {"absent", false, false, 0, failed + "A fatal error occurred.", 0},
        {"failing", true, true, 0, failed + "A fatal error occurred.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMachine(c.processor);
        if (c.refused) {
            // Error code 4 on every reply makes all three tries fail.
            inject("BrlCiRecv", Kind::CommandStatus, 4);
        }
        plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /aux-power-cycle");
        installertest::writeFile(u"C:\\ZKENTRY1.xml", installertest::componentXml("Component.xml"));
        ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
        // The buffer is prefilled with # so the text read back ends at the terminator that Install
        // wrote.
        std::u16string buffer(4096, u'#');
        const int status = Install(0, nullptr, buffer.data(), 4096, const_cast<char16_t*>(u"en"));
        const std::string text(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(buffer.find(u'\0')));
        EXPECT_EQ(status, c.status);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(requestCount("BrlCiSend"), c.sends);
        ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
        EXPECT_EQ(sim::managementProcessorState().openChannels, 0u);  // closed at clean-up
    }
}

} // namespace
