#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// The controller's vendor diagnostic command (16-byte CDB) that reaches its
// I2C boot-strap area. Counts as built once byte 0 holds its opcode.
class QjDiagnosticFWBase : public CDBInterface {
public:
    explicit QjDiagnosticFWBase(uint8_t opcode) : opcode(opcode) {}

    const uint8_t* getCdb() const override { return cdb[0] == opcode ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return opcode; }
    uint32_t getCdbLength() const override { return cdb[0] == opcode ? static_cast<uint32_t>(cdb.size()) : 0; }

    // Writes the CDB: the two words little-endian in bytes 2-3 and 4-5, the
    // two bytes in 8 and 9; returns byte 9.
    uint8_t build(uint16_t firstWord, uint16_t secondWord, uint8_t byte8, uint8_t byte9);

private:
    uint8_t opcode;
    std::array<uint8_t, 16> cdb{};
};

// Reads the boot-strap area from its start; the length travels only as the
// segment size.
class ReadI2CDevice : public QjDiagnosticFWBase {
public:
    static constexpr uint8_t kOpcode = 0x26;

    ReadI2CDevice() : QjDiagnosticFWBase(kOpcode) {}

    void setup(uint16_t size);
};

// Writes bytes of the boot-strap area at an offset.
class WriteI2CDevice : public QjDiagnosticFWBase {
public:
    static constexpr uint8_t kOpcode = 0x27;

    WriteI2CDevice() : QjDiagnosticFWBase(kOpcode) {}

    void setup(uint16_t offset, uint16_t size);
};

} // namespace hal
