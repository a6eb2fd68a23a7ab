#pragma once

#include <array>
#include <cstdint>

#include "os_common/flash/pyrel/PyrelInstruction.h"
#include "os_common/hal/command/plainCdbs.h"

namespace Ostrel {

// A SCSI command that the controller's script engine sends to the drive
// (record DDFF_SCSI_INST).
class SCPyrel::ScsiInstruction : public SCPyrel::InstructionInterface {
public:
    OSTREL_PYREL_EXCEPTION(InvalidScsiCdbException, "Invalid cdb.")
    OSTREL_PYREL_EXCEPTION(InvalidScsiCdbSizeException, "Invalid cdb size.")

    static constexpr uint32_t MinCdbLength = 6;
    static constexpr uint32_t MaxCdbLength = 16;


    const uint8_t* serialize() override;
    uint32_t recordSize() const override;
    void reset() override;
    // Clears the CDB, its length, the sense bytes and the parameter flags.
    virtual void clearCdb();

    // Copies a CDB of 6 to 16 bytes; the rest of the 16 become zero.
    void setCdb(const uint8_t* bytes, uint32_t length);
    void setParameterFlags(uint32_t value) { parameterFlags = value; }

protected:
    ScsiInstruction(uint8_t timeout, uint16_t flags, uint16_t repeatCount, uint16_t repeatDelay);

private:
    std::array<uint8_t, MaxCdbLength> cdb{};
    uint8_t cdbLength = 0;
    uint8_t senseKey = 0;
    uint8_t senseCode = 0;
    uint8_t senseQualifier = 0;
    uint32_t parameterFlags = 0;
};

// A WRITE BUFFER command; the builder sets its CDB and data fields.
class SCPyrel::WriteBufferInstruction : public SCPyrel::ScsiInstruction {
public:
    WriteBufferInstruction();
};

// REQUEST SENSE with an allocation length of 0.
class SCPyrel::RequestSenseInstruction : public SCPyrel::ScsiInstruction {
public:
    RequestSenseInstruction();

private:
    hal::RequestSense command;
};

// START STOP UNIT with START set and IMMED clear, repeated until it passes.
class SCPyrel::StartStopUnitInstruction : public SCPyrel::ScsiInstruction {
public:
    StartStopUnitInstruction();

private:
    hal::StartStopUnit command{false};
};

// TEST UNIT READY, repeated until it passes.
class SCPyrel::TestUnitReadyInstruction : public SCPyrel::ScsiInstruction {
public:
    TestUnitReadyInstruction();

private:
    hal::TestUnitReady command;
};

} // namespace Ostrel
