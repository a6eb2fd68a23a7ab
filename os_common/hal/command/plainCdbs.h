#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// A 6-byte CDB that its user writes directly; always counts as built.
template <uint8_t Opcode>
class PlainCdb6 : public CDBInterface {
public:
    const uint8_t* getCdb() const override { return cdb.data(); }
    uint8_t getOpcode() const override { return Opcode; }
    uint32_t getCdbLength() const override { return static_cast<uint32_t>(cdb.size()); }

    std::array<uint8_t, 6> cdb{};

protected:
    PlainCdb6() { cdb[0] = Opcode; }
};

// REQUEST SENSE: 03 00 00 00 00 00 (allocation length written by the user).
class RequestSense : public PlainCdb6<0x03> {
};

// TEST UNIT READY: six zero bytes.
class TestUnitReady : public PlainCdb6<0x00> {
};

// START STOP UNIT with START set: 1B, 01 when immediate else 00, 00 00 01 00.
class StartStopUnit : public PlainCdb6<0x1B> {
public:
    explicit StartStopUnit(bool immediate)
    {
        cdb[1] = immediate ? 0x01 : 0x00;
        cdb[4] = 0x01;
    }
};

} // namespace hal
