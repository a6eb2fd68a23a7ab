// The enclosure-processor flash objects driven step by step through the real
// transports: processors behind ctrl0 (an array controller, identified by
// BMIC) and behind hba0 (a CSMI host bus adapter, paused per SAS address),
// their downloads, activations and rediscovery, and two of them run on
// threads of their own at once.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing.h"
#include "sep_thread_machine.h"
#include "velk/core/Conversions.h"
#include "velk/core/Thread.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/SEPFlashThreadable.h"

namespace {

using namespace septest;
using Strings = std::vector<std::string>;

constexpr uint64_t kHbaSep = 0x500605B0000000FEull;

sim::scsi::Sense Sense(uint8_t key, uint8_t asc, std::optional<uint32_t> information = std::nullopt)
{
    sim::scsi::Sense sense;
    sense.key = key;
    sense.asc = asc;
    sense.information = information;
    return sense;
}

// An S-record text of `count` records of 250 data bytes, each 516 characters
// with its line end.
std::vector<uint8_t> SRecords(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "S3FF" + std::string(510, static_cast<char>('0' + i % 10)) + "\r\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

class SepFlashThreads : public SepThreadMachine {
protected:
    static std::string Status(const Core::OperationReturn& result) { return result.GetAttributeText(ATTR_NAME_STATUS); }
};

TEST_F(SepFlashThreads, Mode7AndMode14SendTheImageInPiecesAndPauseOnlyBehindTheAdapter)
{
    struct Case {
        bool behindHba;
        bool mode7;
        uint32_t transferSize;
        Strings pieces;
    };
    const Strings csmi = {"CSMI PAUSE ACTIVITY", "CSMI RESUME ACTIVITY"};
    const Case cases[] = {
        {false, true, 0, {"7 0 4096", "7 4096 4096", "7 8192 1808"}},
        {true, true, 0, {"7 0 4096", "7 4096 4096", "7 8192 1808"}},
        {false, false, 8192, {"14 0 8192", "14 8192 1808"}},
        {true, false, 3000, {"14 0 3000", "14 3000 3000", "14 6000 3000", "14 9000 1000"}},
    };
    const std::vector<uint8_t> image = Image(10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behindHba ? "hba0 " : "ctrl0 ") + (c.mode7 ? "mode 7" : "mode 14"));
        Load({{10, "PID-07"}}, {image});
        const DevicePtr sep = c.behindHba ? HbaSep() : Ctrl0Sep(10);
        ASSERT_TRUE(sep);
        std::unique_ptr<SEPFlashThreadable> flash;
        if (c.mode7) {
            flash.reset(new Mode7SEPFlashThreadable(sep, Operations::SepProduct07, image.data(), 10000, !c.behindHba));
        } else {
            flash.reset(new ModeESEPFlashThreadable(sep, Operations::SepProduct07, image.data(), 10000,
                                                    c.transferSize, !c.behindHba));
        }
        flash->Flash();

        EXPECT_EQ(WriteBuffers(), c.pieces);
        EXPECT_EQ(Commands("CSMI"), c.behindHba ? csmi : Strings{});
        const Core::OperationReturn result = flash->GetResult();
        EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(systemtest::debugMessages(2), (Strings{"Flash started", "Flash succeeded"}));
        // The base steps of these classes: no activation, found at once.
        flash->Reset();
        EXPECT_TRUE(flash->Rediscover());
        EXPECT_EQ(WriteBuffers().size(), c.pieces.size());
    }
}

// A failed piece ends the download; behind the adapter the processor is
// resumed once as it was paused once, on the failed flash and on a later one,
// which sends no piece.
TEST_F(SepFlashThreads, AFailedPieceEndsTheDownloadAndALaterFlashSendsNothing)
{
    struct Case {
        bool behindHba;
        bool mode7;
        Strings pieces;
    };
    const Case cases[] = {
        {false, true, {"7 0 4096", "7 4096 4096"}},
        {true, true, {"7 0 4096", "7 4096 4096"}},
        {true, false, {"14 0 3000", "14 3000 3000"}},
    };
    const std::vector<uint8_t> image = Image(10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behindHba ? "hba0 " : "ctrl0 ") + (c.mode7 ? "mode 7" : "mode 14"));
        Load({{10, "PID-07"}}, {image});
        const DevicePtr sep = c.behindHba ? HbaSep() : Ctrl0Sep(10);
        const std::shared_ptr<sim::CsmiPort> port = HbaPort();
        ASSERT_TRUE(sep && port);
        FailWriteBuffer(c.behindHba ? "hba0sep0" : "ctrl0sep10", Sense(sim::scsi::kHardwareError, 0x44), 2);
        std::unique_ptr<SEPFlashThreadable> flash;
        if (c.mode7) {
            flash.reset(new Mode7SEPFlashThreadable(sep, Operations::SepProduct07, image.data(), 10000, !c.behindHba));
        } else {
            flash.reset(
                new ModeESEPFlashThreadable(sep, Operations::SepProduct07, image.data(), 10000, 3000, !c.behindHba));
        }
        const Strings csmi = c.behindHba ? Strings{"CSMI PAUSE ACTIVITY", "CSMI RESUME ACTIVITY"} : Strings{};

        flash->Flash();
        EXPECT_EQ(WriteBuffers(), c.pieces);
        EXPECT_EQ(Commands("CSMI"), csmi);
        EXPECT_FALSE(port->paused(kHbaSep));
        const Core::OperationReturn failed = flash->GetResult();
        EXPECT_FALSE(failed.IsSuccess());
        EXPECT_EQ(failed.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(systemtest::debugMessages(2), (Strings{"Flash started", "Flash failed"}));

        plat::test::requestLog().clear();
        flash->Flash();
        EXPECT_EQ(Commands(""), csmi);
        EXPECT_EQ(Status(flash->GetResult()), Status(failed));
        EXPECT_EQ(systemtest::debugMessages(2), (Strings{"Flash started", "Flash failed"}));
    }
}

// The processor answers a piece with CHECK CONDITION, ILLEGAL REQUEST, ASC
// 0x2C and an information field: the flash error keeps the download's
// outcome through the activation, which is still sent.
TEST_F(SepFlashThreads, ADeviceFlashErrorIsActivatedAndKeepsItsResult)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({{10, "PID-05", "0100", "", {{"connector", "1I"}, {"box", 0}}}}, {image});
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);
    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct05, image.data(), 10000, true);
    plat::test::requestLog().clear();
    FailWriteBuffer("ctrl0sep10", Sense(sim::scsi::kIllegalRequest, 0x2C, 0x12345), 2);

    flash.Flash();
    EXPECT_EQ(WriteBuffers(), (Strings{"14 0 4096", "14 4096 4096"}));
    const Core::OperationReturn failed = flash.GetResult();
    EXPECT_EQ(Status(failed), ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    EXPECT_EQ(failed.GetAttributeText(ATTR_NAME_ADDITIONAL_STATUS), "74565");
    EXPECT_EQ(failed.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(systemtest::debugMessages(2),
              (Strings{"Flash started (Mode E) : SEP at 1I:0", "Flash finished (Mode E) : SEP at 1I:0",
                       "ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR", "Flash failed (Mode E) : SEP at 1I:0"}));

    plat::test::requestLog().clear();
    flash.Reset();
    EXPECT_EQ(WriteBuffers(), Strings{"15 0 0"});
    const Core::OperationReturn after = flash.GetResult();
    EXPECT_EQ(Status(after), ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    EXPECT_EQ(after.GetAttributeText(ATTR_NAME_ADDITIONAL_STATUS), "74565");
    // The processor refuses to activate an image it did not receive whole.
    EXPECT_EQ(systemtest::debugMessages(2),
              (Strings{"Resetting SEP (Mode F) : SEP at 1I:0", "Reset failed (Mode F) : SEP at 1I:0"}));
}

TEST_F(SepFlashThreads, AFailedActivationAfterAGoodDownloadBecomesTheResult)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({{10, "PID-05"}}, {image});
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);
    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct05, image.data(), 10000, true);
    plat::test::requestLog().clear();
    FailWriteBuffer("ctrl0sep10", Sense(sim::scsi::kHardwareError, 0x44), 4);

    flash.Flash();
    EXPECT_EQ(WriteBuffers(), (Strings{"14 0 4096", "14 4096 4096", "14 8192 1808"}));
    EXPECT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(flash.GetResult().HasAttribute(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(systemtest::debugMessages(2),
              (Strings{"Flash started (Mode E) : SEP at 1I:1", "Flash finished (Mode E) : SEP at 1I:1",
                       "Flash succeeded (Mode E) : SEP at 1I:1"}));

    flash.Reset();
    const Core::OperationReturn reset = flash.GetResult();
    EXPECT_FALSE(reset.IsSuccess());
    EXPECT_EQ(reset.GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(systemtest::debugMessages(2),
              (Strings{"Resetting SEP (Mode F) : SEP at 1I:1", "Reset failed (Mode F) : SEP at 1I:1"}));

    // Neither activation nor rediscovery follows a failure of another kind.
    plat::test::requestLog().clear();
    flash.Reset();
    EXPECT_FALSE(flash.Rediscover());
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
}

TEST_F(SepFlashThreads, AGoodActivationCarriesTheUniqueIdAndTheProcessorIsFoundAgain)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({{10, "PID-05"}}, {image});
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);
    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct05, image.data(), 10000, true);
    flash.Flash();
    flash.Reset();
    EXPECT_EQ(WriteBuffers().back(), "15 0 0");
    EXPECT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(flash.GetResult().GetAttributeText(ATTR_NAME_UNIQUE_ID), sep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
    systemtest::debugMessages(2);

    EXPECT_TRUE(flash.Rediscover());
    EXPECT_EQ(systemtest::debugMessages(2), Strings{"Discovering SEP after reset"});
    EXPECT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
}

// The binary products send the image in 4096-byte pieces; the others send
// S-record text in pieces of whole records.
TEST_F(SepFlashThreads, TheModeEFDownloadSendsBinaryOrSRecordPiecesByProduct)
{
    const std::vector<uint8_t> binary = Image(10000);
    const std::vector<uint8_t> records = SRecords(30);
    Load({{10, "PID-07"}}, {binary, records});
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);

    ModeEFSEPFlashThreadable asRecords(sep, Operations::SepProduct07, records.data(),
                                       static_cast<uint32_t>(records.size()), true);
    plat::test::requestLog().clear();
    asRecords.Flash();
    EXPECT_EQ(Status(asRecords.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    const Strings recordPieces = WriteBuffers();
    ASSERT_FALSE(recordPieces.empty());
    for (const std::string& piece : recordPieces) {
        EXPECT_EQ(std::stoul(piece.substr(piece.rfind(' ') + 1)) % 516, 0u) << piece;
        EXPECT_EQ(piece.substr(0, 3), "14 ");
    }

    ModeEFSEPFlashThreadable asBinary(sep, Operations::GenericSepProductId, binary.data(), 10000, true);
    plat::test::requestLog().clear();
    asBinary.Flash();
    EXPECT_EQ(WriteBuffers(), (Strings{"14 0 4096", "14 4096 4096", "14 8192 1808"}));
}

// After the activation the processor is looked for afresh among the
// controller's processors; one that comes back with another SAS address is
// found by its product's rule or where it sits. Connector "??" names no
// place, so only the address and the product rules can find it there.
TEST_F(SepFlashThreads, TheRediscoveryFindsTheProcessorByAddressProductOrPlace)
{
    struct Case {
        const char* product;
        const char* productId;
        const char* revision;
        const char* naaAfter;
        const char* connector;
        bool found;
    };
    const char* const naaBefore = "5000C50000AB00A0";
    const Case cases[] = {
        {"PID-11", Operations::SepProduct11, "1.20", "5000C50000AB00A8", "??", true},
        {"PID-11", Operations::SepProduct11, "1.20", "5000C50000AB0098", "??", false},
        {"PID-11", Operations::SepProduct11, "1.50", "5000C50000AB0098", "??", true},
        {"PID-11", Operations::SepProduct11, "1.50", "5000C50000AB00A8", "??", false},
        {"PID-07", Operations::SepProduct07, "0100", "5000C50000AB00A0", "??", true},
        {"PID-07", Operations::SepProduct07, "0100", "5000C50000AB00A8", "??", false},
        {"PID-07", Operations::SepProduct07, "0100", "5000C50000AB00A8", "2E", true},
        {"PID-05", Operations::SepProduct05, "0100", "5000C50000AB00A8", "??", true},
    };
    const std::vector<uint8_t> binary = Image(10000);
    const std::vector<uint8_t> records = SRecords(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.revision + " to " + c.naaAfter + " at " + c.connector);
        // The activation restarts it under another device number and address.
        Processor processor{10, c.product, c.revision, naaBefore, {{"connector", c.connector}, {"box", 3}}};
        processor.restart = {{"number", 12}, {"naa", c.naaAfter}};
        Load({processor}, {binary, records});
        const DevicePtr sep = Ctrl0Sep(10);
        ASSERT_TRUE(sep);
        const std::vector<uint8_t>& image = c.productId == Operations::SepProduct05 ? binary : records;
        ModeEFSEPFlashThreadable flash(sep, c.productId, image.data(), static_cast<uint32_t>(image.size()), true);
        flash.Run();
        flash.Reset();
        ASSERT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);

        EXPECT_EQ(flash.Rediscover(), c.found);
        EXPECT_FALSE(Commands("BMIC READ 0x15").empty());
    }
}

// A PID-11 processor restarts on its activation under another device number,
// its SAS address 8 higher: while it is away it is not found, once back it
// is, though the adapter's cached discovery still lists it as before.
TEST_F(SepFlashThreads, AProcessorBackUnderAnotherNumberAndAddressIsFoundOnceBack)
{
    const std::vector<uint8_t> image = SRecords(10);
    Processor processor{10, "PID-11", "1.20", "5000C50000AB00A0", {{"connector", "??"}}};
    processor.restart = {{"absentMilliseconds", 5000}, {"number", 12}, {"naa", "5000C50000AB00A8"}};
    Load({processor}, {image}, "PID-01", true);
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);
    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct11, image.data(), static_cast<uint32_t>(image.size()),
                                   true);
    flash.Run();
    flash.Reset();
    ASSERT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);

    EXPECT_FALSE(flash.Rediscover());
    Sleep(5000);
    EXPECT_TRUE(flash.Rediscover());
}

// A processor whose identify fails when the object is built has no WWID on
// record: a zeroed reply of a later failed identify does not match it.
TEST_F(SepFlashThreads, AWwidFromAFailedIdentifyMatchesNothing)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({{10, "PID-07", "0100", "", {{"connector", "??"}}}}, {image});
    const DevicePtr sep = Ctrl0Sep(10);
    ASSERT_TRUE(sep);
    sim::Fault fault;
    fault.match.target = "ctrl0sep10";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);

    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct07, image.data(), 10000, true);
    EXPECT_FALSE(flash.Rediscover());
    EXPECT_EQ(Commands("BMIC READ 0x15").size(), 2u);
}

// Behind the host bus adapter the object records the processor's attributes,
// pauses it through the CSMI port before the download and leaves it paused
// until its resume; nothing identifies it afterwards.
TEST_F(SepFlashThreads, BehindTheAdapterTheProcessorStaysPausedUntilItsResume)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({}, {image}, "PID-05");
    const DevicePtr sep = HbaSep();
    ASSERT_TRUE(sep);
    ModeEFSEPFlashThreadable flash(sep, Operations::SepProduct05, image.data(), 10000, false);
    flash.Run();
    EXPECT_EQ(Status(flash.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Commands("CSMI"), Strings{"CSMI PAUSE ACTIVITY"});
    EXPECT_TRUE(HbaPort()->paused(kHbaSep));
    const std::string location =
        sep->GetAttributeText(ATTR_NAME_PORT) + ":" + std::to_string(Common::StringToUInt8(sep->GetAttributeText(ATTR_NAME_BOX)));
    EXPECT_EQ(systemtest::debugMessages(2).front(), "Flash started (Mode E) : SEP at " + location);

    plat::test::requestLog().clear();
    flash.Reset();
    flash.ResumeActivity();
    EXPECT_FALSE(HbaPort()->paused(kHbaSep));
    EXPECT_FALSE(flash.Rediscover());
    EXPECT_EQ(WriteBuffers(), Strings{"15 0 0"});
    EXPECT_TRUE(Commands("BMIC").empty());
}

// Two objects download on threads of their own at once, each into its own
// result.
TEST_F(SepFlashThreads, TwoObjectsRunOnThreadsAtOnce)
{
    const std::vector<uint8_t> image = Image(10000);
    Load({{10, "PID-05"}}, {image});
    const DevicePtr ctrl0Sep = Ctrl0Sep(10);
    const DevicePtr hbaSep = HbaSep();
    ASSERT_TRUE(ctrl0Sep && hbaSep);
    ModeEFSEPFlashThreadable first(ctrl0Sep, Operations::SepProduct05, image.data(), 10000, true);
    Mode7SEPFlashThreadable second(hbaSep, Operations::SepProduct07, image.data(), 10000, false);
    plat::test::requestLog().clear();
    {
        Common::Synchronization::Thread one(&first);
        Common::Synchronization::Thread two(&second);
        one.Join();
        two.Join();
    }
    EXPECT_EQ(Status(first.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Status(second.GetResult()), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(second.GetResult().GetAttributeText(ATTR_NAME_UNIQUE_ID), hbaSep->GetAttributeText(ATTR_NAME_UNIQUE_ID));
    // Each processor gets its own three pieces, whatever order the threads
    // happen to run in.
    std::map<std::string, int> piecesByTarget;
    for (const sim::RequestRecord& r : plat::test::requestLog().entries()) {
        if (r.command == "WRITE BUFFER") ++piecesByTarget[r.target];
    }
    EXPECT_EQ(piecesByTarget.size(), 2u);
    for (const auto& [target, pieces] : piecesByTarget) EXPECT_EQ(pieces, 3) << target;
    EXPECT_FALSE(HbaPort()->paused(kHbaSep));
}

}  // namespace
