#include "velk/operations/write/PrivateATACommand.h"

#include <cstring>

#include "velk/operations/write/RawRequestOutcome.h"

namespace Operations {

PrivateATACommand::PrivateATACommand(Interface::SysMod::Command::ATARequest& caller) : caller_(caller)
{
    *GetRequest() = caller;
    SetTimeout(caller.u32Timeout);
}

void PrivateATACommand::ReturnOutcome() const
{
    const Interface::SysMod::Command::ATARequest& sent = *GetRequest();
    CopyRequestStatus(sent, caller_);
    std::memcpy(caller_.returnedRegisters, sent.returnedRegisters, sizeof caller_.returnedRegisters);
    caller_.bSenseResponseCode = sent.bSenseResponseCode;
    ReturnDataInMoved(GetDataInMoved(), caller_);
}

}  // namespace Operations
