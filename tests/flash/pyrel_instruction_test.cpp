/*
 * Checks the 40-byte records that the pyrel SCSI and controller instructions serialize against
 * bytes built field by field by the pyreltest helpers. recordOf turns each instruction's serialize
 * and recordSize pair into a vector, empty when there is no record, so every check is a plain
 * vector comparison. The tests cover fixed instructions, the record buffer's lifetime,
 * instructions without a command, CDB bounds, controller parameter capacity, command changes and
 * reset. Thrown exceptions are matched by their exact message and details text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os_common/flash/pyrel/PyrelCtrlInstruction.h"
#include "os_common/flash/pyrel/PyrelScsiInstruction.h"
#include "pyrel_expected_records.h"

namespace {

using Ostrel::SCPyrel;
using pyreltest::Record;

// The instruction's record as bytes; empty when it serializes to none.
std::vector<uint8_t> recordOf(SCPyrel::InstructionInterface& instruction)
{
    // A null pointer becomes an empty vector, which the tests read as "no record"; otherwise
    // recordSize bytes are copied from the instruction's own buffer.
    const uint8_t* record = instruction.serialize();
    return record ? std::vector<uint8_t>(record, record + instruction.recordSize()) : std::vector<uint8_t>{};
}

// Lets a fixed-size expected record be compared with recordOf's vector in one EXPECT_EQ.
std::vector<uint8_t> bytes(const Record& record)
{
    return std::vector<uint8_t>(record.begin(), record.end());
}

// Each case builds a fresh instance through its lambda. For the sleep case, 2000 is 0x07D0, stored
// low byte first as D0 07.
TEST(PyrelInstruction, FixedInstructionsSerializeTheirRecords)
{
    struct Case {
        const char* label;
        std::function<std::unique_ptr<SCPyrel::InstructionInterface>()> make;
        Record expected;
    };
    const Case cases[] = {
        {"request sense", [] { return std::make_unique<SCPyrel::RequestSenseInstruction>(); },
         pyreltest::requestSense()},
        {"start stop unit", [] { return std::make_unique<SCPyrel::StartStopUnitInstruction>(); },
         pyreltest::startStopUnit()},
        {"test unit ready", [] { return std::make_unique<SCPyrel::TestUnitReadyInstruction>(); },
         pyreltest::testUnitReady()},
        {"sleep 2000 ms", [] { return std::make_unique<SCPyrel::CtrlSleepInstruction>(2000); },
         pyreltest::ctrlRecord(1, {0xD0, 0x07})},
        {"bus device reset", [] { return std::make_unique<SCPyrel::CtrlBusDeviceResetInstruction>(); },
         pyreltest::ctrlRecord(2, {})},
    };
    for (const Case& c : cases) {
        const auto instruction = c.make();
        EXPECT_EQ(instruction->recordSize(), 40u) << c.label;
        EXPECT_EQ(recordOf(*instruction), bytes(c.expected)) << c.label;
    }
}

// Both serialize calls return the same pointer, and the earlier pointer now shows 512 at offset
// 12, the data length field. So the record lives in the instruction and is rewritten in place.
TEST(PyrelInstruction, RecordIsOwnedAndRewrittenBySerialization)
{
    SCPyrel::WriteBufferInstruction instruction;
    // Only the first two CDB bytes are set and the rest are zero. The CDB gives the instruction a
    // command, so serialize yields a record at all.
    const uint8_t cdb[10] = {0x3B, 0x07};
    instruction.setCdb(cdb, sizeof(cdb));
    const uint8_t* first = instruction.serialize();
    instruction.setDataLength(512);
    EXPECT_EQ(instruction.serialize(), first);
    EXPECT_EQ(pyreltest::get32(first + 12), 512u);
}

// Default-constructed instances have no CDB or command, so they return null and report size 0.
TEST(PyrelInstruction, InstructionsWithoutCommandSerializeToNone)
{
    SCPyrel::WriteBufferInstruction scsi;
    SCPyrel::CtrlInstruction ctrl;
    EXPECT_EQ(scsi.serialize(), nullptr);
    EXPECT_EQ(scsi.recordSize(), 0u);
    EXPECT_EQ(ctrl.serialize(), nullptr);
    EXPECT_EQ(ctrl.recordSize(), 0u);
}

// Lengths 5 and 17 sit just outside the accepted range of 6 to 16. The source holds 17 bytes, so
// even the rejected 17 case reads within bounds.
TEST(PyrelInstruction, CdbLengthsFromSixToSixteen)
{
    const std::vector<uint8_t> cdb(17, 0xAB);
    struct Case {
        uint32_t length;
        std::string failure;  // "message|details"; empty when accepted
    };
    const Case cases[] = {
        {5, "Invalid cdb size.|scsi cdb length should be between 6 and 16\n"},
        {6, ""},
        {10, ""},
        {16, ""},
        {17, "Invalid cdb size.|scsi cdb length should be between 6 and 16\n"},
    };
    for (const Case& c : cases) {
        SCPyrel::WriteBufferInstruction instruction;
        std::string failure;
        try {
            instruction.setCdb(cdb.data(), c.length);
        } catch (const SCPyrel::ScsiInstruction::InvalidScsiCdbSizeException& e) {
            // Message and details are joined with '|' so each case compares one string.
            failure = e.message() + "|" + e.details();
        }
        EXPECT_EQ(failure, c.failure) << c.length;
        const std::vector<uint8_t> record = recordOf(instruction);
        if (!c.failure.empty()) {
            EXPECT_TRUE(record.empty()) << c.length;  // the failed call changed nothing
            continue;
        }
        ASSERT_EQ(record.size(), 40u);
        // Byte 23 holds the CDB length, and bytes 24 to 39 hold the CDB, zero-filled past its end.
        // For length 10, bytes 24 to 33 are 0xAB and bytes 34 to 39 are 0.
        EXPECT_EQ(record[23], c.length);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(record[24 + i], i < c.length ? 0xAB : 0x00) << c.length << " byte " << i;
        }
    }
}

TEST(PyrelInstruction, MissingCdbIsRefused)
{
    SCPyrel::WriteBufferInstruction instruction;
    try {
        // A null pointer with a nonzero length raises a different exception from the size check.
        instruction.setCdb(nullptr, 10);
        FAIL() << "no exception";
    } catch (const SCPyrel::ScsiInstruction::InvalidScsiCdbException& e) {
        EXPECT_EQ(e.message(), "Invalid cdb.");
        EXPECT_EQ(e.details(), "Non-null scsi cdb expected\n");
    }
}

// After the command byte at 24, bytes 25 to 39 leave 15 parameter bytes. Seven values 0x0101*i
// fill 14 of them, with i=3 stored as 03 03. An eighth value needs 2 bytes with only 1 left, so it
// throws and leaves the record as it was.
TEST(PyrelInstruction, FifteenParameterBytesHoldSevenSixteenBitValues)
{
    SCPyrel::CtrlInstruction instruction;
    instruction.setCommand(1);
    std::vector<uint8_t> parameters;
    for (uint16_t i = 1; i <= 7; ++i) {
        instruction.addParameter16(static_cast<uint16_t>(0x0100 * i + i));
        parameters.push_back(static_cast<uint8_t>(i));
        parameters.push_back(static_cast<uint8_t>(i));
    }
    const std::vector<uint8_t> full = bytes(pyreltest::ctrlRecord(1, parameters));
    EXPECT_EQ(recordOf(instruction), full);
    try {
        instruction.addParameter16(0xFFFF);
        FAIL() << "no exception";
    } catch (const SCPyrel::CtrlInstruction::MaxParametersException& e) {
        EXPECT_EQ(e.message(), "Will exceed maximum parameters limit");
        EXPECT_EQ(e.details(), "Cannot add 2bytes. Only1 bytes left\n");
    }
    EXPECT_EQ(recordOf(instruction), full);
}

// 10000 is 0x2710, stored as parameters 10 27.
TEST(PyrelInstruction, CommandChanges)
{
    SCPyrel::CtrlSleepInstruction instruction(10000);
    EXPECT_EQ(recordOf(instruction), bytes(pyreltest::ctrlSleep(10000)));

    instruction.setCommand(1);  // the same command keeps its parameters
    EXPECT_EQ(recordOf(instruction), bytes(pyreltest::ctrlSleep(10000)));

    instruction.setCommand(2);  // another command drops them
    EXPECT_EQ(recordOf(instruction), bytes(pyreltest::busDeviceReset()));

    try {
        instruction.setCommand(0);
        FAIL() << "no exception";
    } catch (const SCPyrel::CtrlInstruction::InvalidCtrlCmdCodeException& e) {
        EXPECT_EQ(e.message(), "Invalid Controller command code");
        EXPECT_EQ(e.details(), "Nonzero command code expected\n");
    }
    EXPECT_EQ(recordOf(instruction), bytes(pyreltest::busDeviceReset()));

    // After clearCommand, setting command 1 gives no parameters, since the sleep time was dropped
    // at the switch to command 2.
    instruction.clearCommand();
    EXPECT_TRUE(recordOf(instruction).empty());
    instruction.setCommand(1);
    EXPECT_EQ(recordOf(instruction), bytes(pyreltest::ctrlRecord(1, {})));
}

// Reset zeroes all 40 bytes in the same buffer, yet the instruction keeps its kind. A later setCdb
// writes tag 0x53 again, with time-out, flags and repeat fields left at 0.
TEST(PyrelInstruction, ResetKeepsOnlyTheTag)
{
    SCPyrel::StartStopUnitInstruction scsi;
    const uint8_t* record = scsi.serialize();
    scsi.reset();
    EXPECT_EQ(scsi.serialize(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 40), std::vector<uint8_t>(40, 0));
    const uint8_t cdb[6] = {0x1B};
    scsi.setCdb(cdb, sizeof(cdb));
    EXPECT_EQ(recordOf(scsi), bytes(pyreltest::scsiRecord(0, 0, 0, 0, 0, 0, 0, {0x1B, 0, 0, 0, 0, 0})));

    SCPyrel::CtrlSleepInstruction ctrl(2000);
    // The time-out and the sleep parameters are both gone after reset, so command 2 alone matches
    // busDeviceReset.
    ctrl.setTimeout(5);
    ctrl.reset();
    EXPECT_EQ(ctrl.serialize(), nullptr);
    ctrl.setCommand(2);
    EXPECT_EQ(recordOf(ctrl), bytes(pyreltest::busDeviceReset()));
}

} // namespace
