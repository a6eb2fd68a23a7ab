#pragma once
// An SMP response frame as far as the expander moved it. The frame begins
// with a 4-byte header: frame type, function, function result and the
// response length, the dwords after the header (0 from an expander that
// does not give it).

#include <cstddef>
#include <cstdint>

constexpr std::size_t SMPFrameHeaderSize = 4;
constexpr uint8_t SMPFunctionAccepted = 0x00;

// Whether a frame of which `moved` bytes (header included) came, into room
// for `room`, is whole: it moved its header and, when the expander accepted
// the function, no fewer bytes than either the room or the length its
// header gives. A function the expander did not accept answers with the
// header alone.
inline bool SMPResponseWhole(const uint8_t* frame, std::size_t moved, std::size_t room)
{
    if (moved < SMPFrameHeaderSize) {
        return false;
    }
    if (frame[2] != SMPFunctionAccepted) {
        return true;
    }
    const std::size_t announced = SMPFrameHeaderSize + 4 * std::size_t{frame[3]};
    return moved >= room || moved >= announced;
}
