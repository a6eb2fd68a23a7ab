#pragma once
// The 40-byte instruction records of a flash script. A SCSI instruction
// (tag 'S') carries a CDB for the drive, a controller instruction (tag 'C')
// a command for the controller itself: 1 sleep, 2 bus device reset. Each
// record: tag, time-out, flags (16 bits), SCSI parameter flags, the offset
// and length of its data in the script's data area, repeat count and delay
// (16 bits each), the expected sense key, ASC and ASCQ, the CDB or command
// length at 23 and the CDB, or the command byte and its parameters, from 24.
// The concrete instructions are complete once constructed.

#include <array>
#include <cstdint>

#include "velk/operations/write/Pyrel.h"

class Pyrel::InstructionInterface {
public:
    static constexpr uint32_t kRecordSize = 40;

    explicit InstructionInterface(uint8_t tag);
    virtual ~InstructionInterface();
    InstructionInterface(const InstructionInterface&) = delete;
    InstructionInterface& operator=(const InstructionInterface&) = delete;

    // The instruction's record, or null for an empty instruction.
    virtual const uint8_t* Serialize() = 0;
    // kRecordSize, or 0 for an empty instruction.
    virtual uint32_t GetRecordSize() const = 0;
    // Clears everything but the tag.
    virtual void Reset();

    uint8_t GetTag() const { return tag; }
    uint32_t GetDataOffset() const { return dataOffset; }
    uint32_t GetDataLength() const { return dataLength; }

protected:
    // Zeroes the record and writes the fields every record shares.
    void PutCommonFields(std::array<uint8_t, kRecordSize>& record) const;

    uint8_t tag;
    uint8_t timeout = 0;
    uint16_t flags = 0;
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    uint16_t repeatCount = 0;
    uint16_t repeatDelay = 0;
};

class Pyrel::ScsiInstruction : public Pyrel::InstructionInterface {
public:
    static constexpr uint8_t kTag = 0x53;  // 'S'
    static constexpr uint8_t kMaxCdbLength = 16;

    ScsiInstruction();
    ~ScsiInstruction() override;

    // Null when the CDB length is 0.
    const uint8_t* Serialize() override;
    uint32_t GetRecordSize() const override;
    void Reset() override;
    virtual void ClearCdb();

protected:
    std::array<uint8_t, kMaxCdbLength> cdb{};
    uint8_t cdbLength = 0;
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint32_t parameterFlags = 0;

private:
    std::array<uint8_t, kRecordSize> record{};
};

class Pyrel::CtrlInstruction : public Pyrel::InstructionInterface {
public:
    static constexpr uint8_t kTag = 0x43;  // 'C'
    static constexpr uint8_t kMaxParameters = 15;

    CtrlInstruction();
    ~CtrlInstruction() override;

    // Null when no command is set.
    const uint8_t* Serialize() override;
    uint32_t GetRecordSize() const override;
    void Reset() override;
    // Stores the command code; a different code drops the parameters of
    // the one before.
    virtual void SetCommand(uint8_t code);
    virtual void ClearCommand();
    virtual void ClearParameters();

protected:
    // Appends a 16-bit little-endian parameter; nothing when it does not fit.
    void AddParameter16(uint16_t value);

    uint8_t commandLength = 0;
    uint8_t command = 0;
    std::array<uint8_t, kMaxParameters> parameters{};
    uint8_t parameterCount = 0;

private:
    std::array<uint8_t, kRecordSize> record{};
};

// REQUEST SENSE with allocation length 0; its failure does not end the play.
class Pyrel::RequestSenseInstruction : public Pyrel::ScsiInstruction {
public:
    RequestSenseInstruction();
};

// WRITE BUFFER, buffer id 0: a download of one chunk of the image, or the
// activation (mode 0x0F, no data).
class Pyrel::WriteBufferInstruction : public Pyrel::ScsiInstruction {
public:
    static constexpr uint8_t kActivateMode = 0x0F;

    // A download of `length` image bytes at `bufferOffset`, found at
    // `dataOffset` of the data area.
    WriteBufferInstruction(uint8_t mode, uint32_t bufferOffset, uint32_t length, uint32_t dataOffset);
    // The activation; `immediate` marks it for an immediate play.
    explicit WriteBufferInstruction(bool immediate);
};

// START STOP UNIT with START set, repeated up to 120 times 500 apart.
class Pyrel::StartStopUnitInstruction : public Pyrel::ScsiInstruction {
public:
    StartStopUnitInstruction();
};

// TEST UNIT READY, repeated up to 120 times 500 apart.
class Pyrel::TestUnitReadyInstruction : public Pyrel::ScsiInstruction {
public:
    TestUnitReadyInstruction();
};

// The controller waits the given milliseconds.
class Pyrel::CtrlSleepInstruction : public Pyrel::CtrlInstruction {
public:
    static constexpr uint8_t kCommand = 1;
    explicit CtrlSleepInstruction(uint16_t milliseconds);
};

// The controller resets the drive.
class Pyrel::CtrlBusDeviceResetInstruction : public Pyrel::CtrlInstruction {
public:
    static constexpr uint8_t kCommand = 2;
    CtrlBusDeviceResetInstruction();
};
