// A reply a device cuts short, as a row of a table gives it, and the
// machine's fault that cuts it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/testing.h"
#include "sim/faults.h"

namespace testsupport {

// `cut` bytes off the reply's end or, with cut 0, all but its first `keep`.
struct ReplyCut {
    uint32_t cut = 0;
    uint32_t keep = 0;

    uint32_t BytesOff(uint32_t replyLength) const { return cut != 0 ? cut : replyLength - keep; }
};

// Cuts that many bytes off the reply to the nth request of the command the
// target is sent from now on.
inline void CutReply(const std::string& target, const std::string& command, unsigned nth, uint32_t bytes)
{
    sim::Fault fault;
    fault.match.target = target;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = sim::FaultAction::Kind::ShortAnswer;
    fault.action.bytes = bytes;
    plat::test::faults().add(fault);
}

}  // namespace testsupport
