#include "velk/operations/write/PyrelInstructions.h"

#include <algorithm>

#include "velk/operations/write/PyrelLayout.h"

using PyrelLayout::PutLittleEndian;

namespace {

// Record fields.
constexpr std::size_t kTimeout = 1;
constexpr std::size_t kFlags = 2;
constexpr std::size_t kParameterFlags = 4;
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kDataLength = 12;
constexpr std::size_t kRepeatCount = 16;
constexpr std::size_t kRepeatDelay = 18;
constexpr std::size_t kSenseKey = 20;
constexpr std::size_t kAsc = 21;
constexpr std::size_t kAscq = 22;
constexpr std::size_t kLength = 23;
constexpr std::size_t kBody = 24;

// What every instruction of the builder's drive commands shares.
constexpr uint8_t kTimeoutValue = 60;
constexpr uint16_t kMayFail = 1;
constexpr uint16_t kReadyRepeats = 120;
constexpr uint16_t kReadyRepeatDelay = 500;
constexpr uint32_t kWriteBufferParameterFlags = 4;
constexpr uint32_t kImmediateActivationFlags = 0x64;

}  // namespace

Pyrel::InstructionInterface::InstructionInterface(uint8_t tag) : tag(tag) {}

Pyrel::InstructionInterface::~InstructionInterface() = default;

void Pyrel::InstructionInterface::Reset()
{
    timeout = 0;
    flags = 0;
    dataOffset = 0;
    dataLength = 0;
    repeatCount = 0;
    repeatDelay = 0;
}

void Pyrel::InstructionInterface::PutCommonFields(std::array<uint8_t, kRecordSize>& record) const
{
    record.fill(0);
    record[0] = tag;
    record[kTimeout] = timeout;
    PutLittleEndian(&record[kFlags], flags, 2);
    PutLittleEndian(&record[kDataOffset], dataOffset, 4);
    PutLittleEndian(&record[kDataLength], dataLength, 4);
    PutLittleEndian(&record[kRepeatCount], repeatCount, 2);
    PutLittleEndian(&record[kRepeatDelay], repeatDelay, 2);
}

Pyrel::ScsiInstruction::ScsiInstruction() : InstructionInterface(kTag) {}

Pyrel::ScsiInstruction::~ScsiInstruction() = default;

const uint8_t* Pyrel::ScsiInstruction::Serialize()
{
    if (cdbLength == 0) {
        return nullptr;
    }
    PutCommonFields(record);
    PutLittleEndian(&record[kParameterFlags], parameterFlags, 4);
    record[kSenseKey] = senseKey;
    record[kAsc] = asc;
    record[kAscq] = ascq;
    record[kLength] = cdbLength;
    std::copy_n(cdb.begin(), cdbLength, record.begin() + kBody);
    return record.data();
}

uint32_t Pyrel::ScsiInstruction::GetRecordSize() const
{
    return cdbLength != 0 ? kRecordSize : 0;
}

void Pyrel::ScsiInstruction::Reset()
{
    InstructionInterface::Reset();
    ClearCdb();
    record.fill(0);
}

void Pyrel::ScsiInstruction::ClearCdb()
{
    cdb.fill(0);
    cdbLength = 0;
    senseKey = 0;
    asc = 0;
    ascq = 0;
    parameterFlags = 0;
}

Pyrel::CtrlInstruction::CtrlInstruction() : InstructionInterface(kTag) {}

Pyrel::CtrlInstruction::~CtrlInstruction() = default;

const uint8_t* Pyrel::CtrlInstruction::Serialize()
{
    if (command == 0) {
        return nullptr;
    }
    PutCommonFields(record);
    record[kLength] = commandLength;
    record[kBody] = command;
    std::copy(parameters.begin(), parameters.end(), record.begin() + kBody + 1);
    return record.data();
}

uint32_t Pyrel::CtrlInstruction::GetRecordSize() const
{
    return command != 0 ? kRecordSize : 0;
}

void Pyrel::CtrlInstruction::Reset()
{
    InstructionInterface::Reset();
    ClearCommand();
    record.fill(0);
}

void Pyrel::CtrlInstruction::SetCommand(uint8_t code)
{
    if (command == 0) {
        ++commandLength;  // the command byte
    } else if (command != code) {
        ClearParameters();
    }
    command = code;
}

void Pyrel::CtrlInstruction::ClearCommand()
{
    commandLength = 0;
    command = 0;
    parameters.fill(0);
    parameterCount = 0;
}

void Pyrel::CtrlInstruction::ClearParameters()
{
    if (parameterCount == 0) {
        return;
    }
    parameters.fill(0);
    commandLength = static_cast<uint8_t>(commandLength - parameterCount);
    parameterCount = 0;
}

void Pyrel::CtrlInstruction::AddParameter16(uint16_t value)
{
    if (parameterCount + 2 > kMaxParameters) {
        return;
    }
    PutLittleEndian(&parameters[parameterCount], value, 2);
    parameterCount = static_cast<uint8_t>(parameterCount + 2);
    commandLength = static_cast<uint8_t>(commandLength + 2);
}

Pyrel::RequestSenseInstruction::RequestSenseInstruction()
{
    timeout = kTimeoutValue;
    flags = kMayFail;
    cdb = {0x03};
    cdbLength = 6;
}

Pyrel::WriteBufferInstruction::WriteBufferInstruction(uint8_t mode, uint32_t bufferOffset, uint32_t length,
                                                      uint32_t dataOffset)
{
    timeout = kTimeoutValue;
    parameterFlags = kWriteBufferParameterFlags;
    this->dataOffset = dataOffset;
    dataLength = length;
    cdb = {0x3B,
           mode,
           0,
           static_cast<uint8_t>(bufferOffset >> 16),
           static_cast<uint8_t>(bufferOffset >> 8),
           static_cast<uint8_t>(bufferOffset),
           static_cast<uint8_t>(length >> 16),
           static_cast<uint8_t>(length >> 8),
           static_cast<uint8_t>(length),
           0};
    cdbLength = 10;
}

Pyrel::WriteBufferInstruction::WriteBufferInstruction(bool immediate)
{
    timeout = kTimeoutValue;
    parameterFlags = immediate ? kImmediateActivationFlags : kWriteBufferParameterFlags;
    cdb = {0x3B, kActivateMode};
    cdbLength = 10;
}

Pyrel::StartStopUnitInstruction::StartStopUnitInstruction()
{
    timeout = kTimeoutValue;
    flags = kMayFail;
    repeatCount = kReadyRepeats;
    repeatDelay = kReadyRepeatDelay;
    cdb = {0x1B, 0, 0, 0, 0x01};
    cdbLength = 6;
}

Pyrel::TestUnitReadyInstruction::TestUnitReadyInstruction()
{
    timeout = kTimeoutValue;
    flags = kMayFail;
    repeatCount = kReadyRepeats;
    repeatDelay = kReadyRepeatDelay;
    cdbLength = 6;
}

Pyrel::CtrlSleepInstruction::CtrlSleepInstruction(uint16_t milliseconds)
{
    SetCommand(kCommand);
    AddParameter16(milliseconds);
}

Pyrel::CtrlBusDeviceResetInstruction::CtrlBusDeviceResetInstruction()
{
    SetCommand(kCommand);
}
