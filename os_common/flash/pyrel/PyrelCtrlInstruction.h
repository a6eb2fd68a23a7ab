#pragma once

#include <array>
#include <cstdint>

#include "os_common/flash/pyrel/PyrelInstruction.h"

namespace Ostrel {

// A command for the controller's own script engine (record DDFF_CTRL_INST):
// a command code and up to 15 parameter bytes.
class SCPyrel::CtrlInstruction : public SCPyrel::InstructionInterface {
public:
    OSTREL_PYREL_EXCEPTION(InvalidCtrlCmdCodeException, "Invalid Controller command code")
    OSTREL_PYREL_EXCEPTION(MaxParametersException, "Will exceed maximum parameters limit")

    static constexpr uint32_t MaxParameterBytes = 15;

    CtrlInstruction();

    const uint8_t* serialize() override;
    uint32_t recordSize() const override;
    void reset() override;
    // Sets a non-zero command code; a different code than the one set drops
    // the parameters, the same code keeps them.
    virtual void setCommand(uint8_t code);
    // Clears the command code, its length and the parameters.
    virtual void clearCommand();
    virtual void clearParameters();

    // Appends a 16-bit parameter, low byte first.
    void addParameter16(uint16_t value);

private:
    uint8_t commandLength = 0;
    uint8_t command = 0;
    std::array<uint8_t, MaxParameterBytes> parameters{};
    uint8_t parameterCount = 0;
};

// Makes the script engine wait.
class SCPyrel::CtrlSleepInstruction : public SCPyrel::CtrlInstruction {
public:
    explicit CtrlSleepInstruction(uint16_t milliseconds);
};

// Makes the controller reset the drive's bus device.
class SCPyrel::CtrlBusDeviceResetInstruction : public SCPyrel::CtrlInstruction {
public:
    CtrlBusDeviceResetInstruction();
};

} // namespace Ostrel
