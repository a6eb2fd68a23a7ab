// The controller firmware flash on ctrl0 of the sample machine: the image cut
// into segments the simulated controller collects and flashes byte-exact,
// the pause around it, failures on the way, the argument errors, the filter
// and the capability.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "flash_log.h"
#include "velk/commands/BmicCommand.h"
#include "velk/schema/ArrayController.h"

namespace {

using namespace flashtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Bytes = std::vector<uint8_t>;

constexpr std::size_t kSegment = 16384;

Bytes SelectorBytes(const sim::RequestRecord& record)
{
    return Bytes(record.cdb.begin() + 2, record.cdb.begin() + 6);
}

TEST_F(ControllerFlash, TheImageIsCollectedInSegmentsWhoseSelectorsCarryCountAndIndex)
{
    struct Expected {
        std::size_t segment;  // from 1
        Bytes selector;
        uint32_t length;
    };
    struct Case {
        std::size_t size;
        std::size_t segments;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {kSegment, 1, {{1, {0x00, 0x00, 0x01, 0x01}, 16384}}},
        {kSegment + 1, 2, {{1, {0x00, 0x00, 0x02, 0x01}, 16384}, {2, {0x00, 0x00, 0x02, 0x02}, 1}}},
        {300 * kSegment - 5, 300,
         {{1, {0x01, 0x00, 0x2C, 0x01}, 16384},
          {257, {0x01, 0x01, 0x2C, 0x01}, 16384},
          {300, {0x01, 0x01, 0x2C, 0x2C}, 16379}}},
    };
    for (const Case& c : cases) {
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::to_string(c.size) + (fromFile ? " from a file" : " from memory"));
            const Bytes image = Image(c.size, static_cast<uint8_t>(c.segments + fromFile));
            plat::test::requestLog().clear();
            Core::OperationReturn result;
            if (fromFile) {
                WriteImageFile(u"C:\\ctrl.fw", image);
                result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl.fw"}});
            } else {
                result = Flash(InMemory(image));
            }
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
            EXPECT_EQ(WritesSent(), Sequence(c.segments, true, fromFile));
            const std::vector<sim::RequestRecord> segments = Records(kCollect);
            ASSERT_EQ(segments.size(), c.segments);
            for (const Expected& e : c.expected) {
                EXPECT_EQ(SelectorBytes(segments[e.segment - 1]), e.selector) << "segment " << e.segment;
                EXPECT_EQ(segments[e.segment - 1].dataOut.length, e.length) << "segment " << e.segment;
            }
            EXPECT_EQ(Firmware().pendingImage(), image);
            EXPECT_EQ(Firmware().flashSelector(), 0u);
        }
    }
}

// ctrl0 as the flash reaches it: the time-out each controller command's
// request block carries into the controller's transport, by opcode.
class TimedCtrl0 : public Schema::ArrayController {
public:
    explicit TimedCtrl0(const Schema::ArrayController& ctrl0) : Schema::ArrayController(ctrl0) {}

    using ConcreteSCSIDevice::Execute;
    bool Execute(BmicCommand& command) override
    {
        timeouts[command.GetRequest()->bOpcode].push_back(command.GetRequest()->u32Timeout);
        return ConcreteBMICDevice::Execute(command);
    }

    std::map<uint8_t, std::vector<uint32_t>> timeouts;
};

// Immediate activation sets flash selector 2 on every path; without it, the
// flash from memory gives its flash command 60 seconds, while every other
// flash command and every collect keep the command layer's default (none).
// The controller is asked for its own 180 seconds whatever the command
// carries.
TEST_F(ControllerFlash, TheFlashCommandsSelectorAndTimeOutFollowActivationAndPath)
{
    constexpr uint8_t kCollectOpcode = 0xD2;
    constexpr uint8_t kFlashOpcode = 0xF7;
    const Bytes image = Image(100);
    WriteImageFile(u"C:\\ctrl.fw", image);
    struct Case {
        const char* qelm;  // empty: no argument
        bool fromFile;
        uint32_t selector;
        uint32_t flashTimeout;
    };
    const Case cases[] = {
        {ATTR_VALUE_QELM_ENABLE, false, 2, 0}, {ATTR_VALUE_QELM_ENABLE, true, 2, 0},
        {ATTR_VALUE_QELM_DISABLE, false, 0, 60}, {ATTR_VALUE_QELM_DISABLE, true, 0, 0},
        {"enable", false, 0, 60},              {"", true, 0, 0},
        {"", false, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qelm) + (c.fromFile ? " from a file" : " from memory"));
        Arguments arguments = c.fromFile ? Arguments{{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl.fw"}} : InMemory(image);
        if (*c.qelm != '\0') arguments.emplace_back(ATTR_NAME_QELM, c.qelm);
        plat::test::requestLog().clear();
        TimedCtrl0 ctrl0(dynamic_cast<Schema::ArrayController&>(*Controller()));
        Operations::WriteFlashArrayControllerFirmware operation;
        AddArguments(operation, arguments);
        EXPECT_EQ(operation.visit(ctrl0).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(ctrl0.timeouts[kFlashOpcode], std::vector<uint32_t>{c.flashTimeout});
        EXPECT_EQ(ctrl0.timeouts[kCollectOpcode], std::vector<uint32_t>{0}) << "the collect keeps the default";
        ASSERT_EQ(Records(kFlash).size(), 1u);
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            EXPECT_EQ(record.timeoutSeconds.value_or(0), 180u) << record.command;
            EXPECT_EQ(record.requestTimeoutSeconds.value_or(0), 180u) << record.command;
        }
        EXPECT_EQ(Firmware().flashSelector(), c.selector);
        EXPECT_EQ(Firmware().pendingImage(), image);
    }
}

TEST_F(ControllerFlash, AFailedThirdOfFiveSegmentsEndsTheCollectionAndStillResumes)
{
    const Bytes image = Image(5 * kSegment);
    WriteImageFile(u"C:\\ctrl.fw", image);
    FlashLog().text.clear();
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        plat::test::faults().clear();
        raidtest::FailCtrl0Command(kCollect, 3);
        plat::test::requestLog().clear();
        const Core::OperationReturn result =
            fromFile ? Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl.fw"}}) : Flash(InMemory(image));
        EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_TRUE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS));
        EXPECT_EQ(WritesSent(), Sequence(3, false, fromFile));
        EXPECT_EQ(Firmware().flashes(), 0u);
    }
    // The memory path logs every segment it sent, the failed one included.
    const std::string text = FlashLog().text;
    for (const char* line : {"Firmware segment (16384 B) 1/5 transferred", "Firmware segment (16384 B) 2/5 transferred",
                             "Firmware segment (16384 B) 3/5 failed to transfer"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("4/5"), std::string::npos);
}

// The last, shorter segment taken 24 bytes short: the controller ends it
// well with a data underrun, but it did not get the whole image, so the
// collection ends there, as when it refuses that segment, and nothing is
// flashed.
TEST_F(ControllerFlash, ALastSegmentTakenShortEndsTheCollectionAsARefusedOne)
{
    const Bytes image = Image(2 * kSegment + kSegment / 2);
    sim::FaultAction refused;
    refused.kind = sim::FaultAction::Kind::CheckCondition;
    refused.sense.key = sim::scsi::kIllegalRequest;
    refused.sense.asc = 0x26;
    sim::FaultAction cut;
    cut.kind = sim::FaultAction::Kind::ShortAnswer;
    cut.bytes = 24;
    for (const sim::FaultAction& action : {refused, cut}) {
        SCOPED_TRACE(action.kind == cut.kind ? "short" : "refused");
        plat::test::faults().clear();
        sim::FaultMatch last;
        last.command = kCollect;
        last.nth = 3;
        plat::test::faults().add(sim::Fault{last, action});
        plat::test::requestLog().clear();
        const Core::OperationReturn result = Flash(InMemory(image));
        EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(WritesSent(), Sequence(3, false, false));
        EXPECT_EQ(Firmware().flashes(), 0u);
    }
}

// A controller that refuses the pause is flashed all the same on both
// paths; the resume that follows finds nothing paused.
TEST_F(ControllerFlash, ARefusedPauseDoesNotStopTheFlash)
{
    const Bytes image = Image(2 * kSegment + 1);
    WriteImageFile(u"C:\\ctrl.fw", image);
    raidtest::FailCtrl0Command(kPause);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        plat::test::requestLog().clear();
        const Core::OperationReturn result =
            fromFile ? Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl.fw"}}) : Flash(InMemory(image));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(Records(kCollect).size(), 3u);
        EXPECT_EQ(Records(kFlash).size(), 1u);
        EXPECT_EQ(Firmware().pendingImage(), image);
    }
    EXPECT_EQ(Firmware().flashes(), 2u);
    expectedUnmatchedResumes_ = 2;
}

TEST_F(ControllerFlash, TwoFlashesBackToBackLeaveTheSecondImagePending)
{
    const Bytes first = Image(3 * kSegment + 10, 1);
    const Bytes second = Image(2 * kSegment, 2);
    WriteImageFile(u"C:\\second.fw", second);
    EXPECT_EQ(Flash(InMemory(first)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Firmware().pendingImage(), first);
    EXPECT_EQ(Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\second.fw"}}).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Firmware().pendingImage(), second);
    EXPECT_EQ(Firmware().flashes(), 2u);
    std::vector<std::string> both = Sequence(4, true, false);
    const std::vector<std::string> file = Sequence(2, true, true);
    both.insert(both.end(), file.begin(), file.end());
    EXPECT_EQ(WritesSent(), both);
}

TEST_F(ControllerFlash, ArgumentErrorsAndUnreadableFilesSendNothing)
{
    WriteImageFile(u"C:\\empty.fw", {});
    const Bytes image = Image(10);
    const std::string address = InMemory(image).front().second;
    struct Case {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;  // ATTR_NAME_ARGUMENT_NAME, or the failure reason
    };
    const Case cases[] = {
        {"nothing", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME},
        {"an address alone", {{ATTR_NAME_BUFFER_ADDRESS, address}}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_FIRMWARE_FILE_NAME},
        {"a negative size", {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "-1"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"65536 segments", {{ATTR_NAME_BUFFER_ADDRESS, address}, {ATTR_NAME_BUFFER_SIZE, "1073725441"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"address 0", {{ATTR_NAME_BUFFER_ADDRESS, "0"}, {ATTR_NAME_BUFFER_SIZE, "10"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"a negative address", {{ATTR_NAME_BUFFER_ADDRESS, "-4096"}, {ATTR_NAME_BUFFER_SIZE, "10"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"size 0", {{ATTR_NAME_BUFFER_ADDRESS, "0"}, {ATTR_NAME_BUFFER_SIZE, "0"}}, ATTR_VALUE_STATUS_SUCCESS, ""},
        {"a missing file", {{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\absent.fw"}}, ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR},
        {"an empty file", {{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\empty.fw"}}, ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::requestLog().clear();
        const Core::OperationReturn result = Flash(c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        const std::string named = result.HasAttribute(ATTR_NAME_OPERATION_FAILURE_REASON)
                                      ? result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON)
                                      : result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME);
        EXPECT_EQ(named, c.argument);
        EXPECT_EQ(WritesSent(), std::vector<std::string>{});
    }
}

TEST_F(ControllerFlash, AFirmwareFileCutShortByTheFileSystemIsNotFlashed)
{
    WriteImageFile(u"C:\\ctrl.fw", Image(3 * kSegment));
    CutFirstReadShort("C:\\ctrl.fw", 512);

    const Core::OperationReturn result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl.fw"}});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON),
              ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO), std::to_string(EIO));
    EXPECT_EQ(WritesSent(), std::vector<std::string>{});
    EXPECT_EQ(Firmware().flashes(), 0u);
}

TEST_F(ControllerFlash, TheFilterRefusesAnEncryptionLockedFirmwareAndTheCapabilityOffersActivationToItsFamily)
{
    Operations::WriteFlashArrayControllerFirmware operation;
    const auto verdict = [&] { return Core::ApplyFilter(operation.GetFilter(), Controller()); };
    Controller()->AddAttribute(
        Attribute(ATTR_NAME_ENCRYPTION_FW_LOCKED, Core::AttributeValue(std::string(ATTR_VALUE_ENCRYPTION_FW_LOCKED_FALSE))));
    EXPECT_TRUE(verdict().available);
    Controller()->AddAttribute(
        Attribute(ATTR_NAME_ENCRYPTION_FW_LOCKED, Core::AttributeValue(std::string(ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE))));
    EXPECT_FALSE(verdict().available);
    EXPECT_EQ(verdict().GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FW_LOCKED);
    EXPECT_FALSE(verdict().HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));

    const std::string file = "ATTR_NAME_FIRMWARE_FILE_NAME: +default";
    Controller()->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                         Core::AttributeValue(std::string(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK))));
    Controller()->AddAttribute(
        Attribute(ATTR_NAME_IS_QELM_SUPPORTED, Core::AttributeValue(std::string(ATTR_VALUE_IS_QELM_SUPPORTED_FALSE))));
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(Controller())), std::vector<std::string>{file});
    Controller()->AddAttribute(
        Attribute(ATTR_NAME_IS_QELM_SUPPORTED, Core::AttributeValue(std::string(ATTR_VALUE_IS_QELM_SUPPORTED_TRUE))));
    EXPECT_EQ(discoverytest::CapabilityText(*operation.GetCapability(Controller())),
              (std::vector<std::string>{file, "ATTR_NAME_QELM: ATTR_VALUE_QELM_ENABLE ATTR_VALUE_QELM_DISABLE+default+current"}));
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(operation.GetRunMask(), 7);
}

}  // namespace
