#pragma once
// What a raw request record handed to a pass-through operation gets back from
// the private command that sent it: the three completion statuses, and the
// sense data the transport returned into the command's own sense buffer, and
// the data bytes a read moved.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "velk/system/Direction.h"

namespace Operations {

// Low-level, command and SCSI statuses of `sent` into the caller's record.
template <class Request>
void CopyRequestStatus(const Request& sent, Request& caller)
{
    caller.i32LowLevelStatus = sent.i32LowLevelStatus;
    caller.wCommandStatus = sent.wCommandStatus;
    caller.bScsiStatus = sent.bScsiStatus;
}

// A read's record takes the data bytes the send moved as its data length.
template <class Request>
void ReturnDataInMoved(uint32_t moved, Request& caller)
{
    if (caller.u32Direction == Core::SysMod::DirectionIn) {
        caller.u32DataLength = moved;
    }
}

// The sense left in `sent`'s buffer (at most `bufferLength`, the size of that
// buffer) into the caller's sense buffer, at most its length; nothing when the
// caller named no buffer.
template <class Request>
void CopyRequestSense(const Request& sent, uint32_t bufferLength, const Request& caller)
{
    if (caller.pSense == nullptr || sent.pSense == nullptr) {
        return;
    }
    const uint32_t length = std::min({bufferLength, sent.u32SenseLength, caller.u32SenseLength});
    std::memcpy(caller.pSense, sent.pSense, length);
}

// Runs one execution of a command wrapped around the caller's raw record:
// the caller's record replaces the command's own except the sense buffer the
// send lent the command, the execution runs, and the sense it returned goes
// to the caller's buffer.
template <class Request, class Execution>
bool ExecuteCallerRequest(Request& own, const Request& caller, Execution execute)
{
    uint8_t* const sense = own.pSense;
    const uint32_t senseLength = own.u32SenseLength;
    own = caller;
    own.pSense = sense;
    own.u32SenseLength = senseLength;
    const bool executed = execute();
    CopyRequestSense(own, senseLength, caller);
    return executed;
}

}  // namespace Operations
