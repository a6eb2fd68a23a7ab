/*
 * Builds controller-command instructions for a DDFF script and writes each as one 40-byte
 * DDFF_CTRL_INST record. The command code and its parameter bytes share commandLength, which
 * counts the command byte plus every parameter byte, so setCommand, addParameter16 and
 * clearParameters each adjust it together with the data. An instruction with no command writes
 * nothing and has size zero.
 */
#include "os_common/flash/pyrel/PyrelCtrlInstruction.h"

#include <algorithm>
#include <cstring>

#include "os_common/flash/pyrel/DdffRecords.h"

namespace Ostrel {

namespace {
constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\pyrelCtrlInstruction";
// Bytes taken by one 16-bit parameter.
constexpr uint32_t kParameter16Bytes = 2;
} // namespace

SCPyrel::CtrlInstruction::CtrlInstruction() : InstructionInterface(ddffCtrlTag, 0, 0, 0, 0) {}

const uint8_t* SCPyrel::CtrlInstruction::serialize()
{
    // Without a command there is no record to write, matching recordSize returning 0.
    if (command == 0) {
        return nullptr;
    }
    uint8_t* out = zeroedRecord("Memory allocation for Pyrel controller instruction failed.\n");
    DDFF_CTRL_INST fields{};
    // The fields shared with other instruction kinds come from the base before the controller
    // fields are set.
    fillCommonFields(fields);
    fields.bCommandLength = commandLength;
    fields.bCommand = command;
    // Only the used bytes are non-zero, since clearParameters zero-fills the array.
    std::copy(parameters.begin(), parameters.end(), fields.bParameters);
    std::memcpy(out, &fields, sizeof(fields));
    return out;
}

uint32_t SCPyrel::CtrlInstruction::recordSize() const
{
    return command == 0 ? 0 : ddffInstructionSize;
}

void SCPyrel::CtrlInstruction::reset()
{
    InstructionInterface::reset();
    // Qualified, so a subclass override of clearCommand is not called during reset.
    CtrlInstruction::clearCommand();
}

void SCPyrel::CtrlInstruction::setCommand(uint8_t code)
{
    if (code == 0) {
        throw InvalidCtrlCmdCodeException(kSourceFile, __LINE__) << "Nonzero command code expected\n";
    }
    // The first command adds its byte to the length; replacing a different code keeps that byte
    // and drops the parameters, leaving length 1.
    if (command == 0) {
        ++commandLength;  // the command byte
    } else if (command != code) {
        clearParameters();
    }
    command = code;
}

void SCPyrel::CtrlInstruction::clearCommand()
{
    clearParameters();
    commandLength = 0;
    command = 0;
}

void SCPyrel::CtrlInstruction::clearParameters()
{
    if (parameterCount == 0) {
        return;
    }
    parameters.fill(0);
    // Takes away only the parameter bytes, keeping the command byte in the length.
    commandLength = static_cast<uint8_t>(commandLength - parameterCount);
    parameterCount = 0;
}

void SCPyrel::CtrlInstruction::addParameter16(uint16_t value)
{
    // parameterCount never exceeds 15, so this never wraps; with 14 bytes used, left is 1 and the
    // call throws.
    const uint32_t left = MaxParameterBytes - parameterCount;
    if (left < kParameter16Bytes) {
        throw MaxParametersException(kSourceFile, __LINE__)
            << "Cannot add " << kParameter16Bytes << "bytes. Only" << left << " bytes left\n";
    }
    // Low byte first: 500 (0x01F4) stores 0xF4 then 0x01.
    parameters[parameterCount] = static_cast<uint8_t>(value);
    parameters[parameterCount + 1] = static_cast<uint8_t>(value >> 8);
    parameterCount = static_cast<uint8_t>(parameterCount + kParameter16Bytes);
    commandLength = static_cast<uint8_t>(commandLength + kParameter16Bytes);
}

SCPyrel::CtrlSleepInstruction::CtrlSleepInstruction(uint16_t milliseconds)
{
    // The record then holds command 1 and two parameter bytes, giving commandLength 3.
    setCommand(ddffCtrlSleep);
    addParameter16(milliseconds);
}

SCPyrel::CtrlBusDeviceResetInstruction::CtrlBusDeviceResetInstruction()
{
    // No parameters, so commandLength stays 1.
    setCommand(ddffCtrlBusDeviceReset);
}

} // namespace Ostrel
