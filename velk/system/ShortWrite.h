#pragma once
// A request that sent data out of which the device took only a part. The
// transports mark it with the command status of a data underrun, whatever
// the path; an underrun of data read is left to the path that read it.
// Data the device did not take was not written: such a request failed.

#include "velk/system/CommandStatus.h"
#include "velk/system/Direction.h"

#include <cstdint>

namespace Core::SysMod {

// Judged by the bytes moved alone, whatever status the device ended the
// command with: an ATA command wrapped in ATA PASS-THROUGH(16) asks for a
// CHECK CONDITION that carries its registers, and a port driver may report
// the underrun with GOOD status.
inline bool TookShort(uint32_t direction, uint32_t moved, uint32_t sent)
{
    return direction == DirectionOut && moved < sent;
}

template <typename Request>
void MarkShortWrite(Request& request)
{
    request.wCommandStatus = CommandStatusDataUnderrun;
}

template <typename Request>
bool IsShortWrite(const Request& request)
{
    return request.u32Direction == DirectionOut && request.wCommandStatus == CommandStatusDataUnderrun;
}

}  // namespace Core::SysMod
