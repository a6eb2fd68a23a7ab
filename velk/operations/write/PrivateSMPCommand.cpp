#include "velk/operations/write/PrivateSMPCommand.h"

namespace Operations {

PrivateSMPCommand::PrivateSMPCommand(Interface::SysMod::Command::SMPRequest& caller) : caller_(caller)
{
    *GetRequest() = caller;
}

void PrivateSMPCommand::ReturnResponseHeader() const
{
    const Interface::SysMod::Command::SMPRequest& sent = *GetRequest();
    caller_.bFrameType = sent.bFrameType;
    caller_.bFunction = sent.bFunction;
    caller_.bFunctionResult = sent.bFunctionResult;
    caller_.bResponseByte3 = sent.bResponseByte3;
}

}  // namespace Operations
