#include "velk/operations/write/PrivateBMICCommand.h"

#include "velk/operations/write/RawRequestOutcome.h"

namespace Operations {

PrivateBMICCommand::PrivateBMICCommand(Interface::SysMod::Command::BMICRequest& caller) : caller_(caller) {}

bool PrivateBMICCommand::Execute(BMICDevice& device)
{
    return ExecuteCallerRequest(*GetRequest(), caller_, [&] { return BmicCommand::Execute(device); });
}

void PrivateBMICCommand::ReturnStatus() const { CopyRequestStatus(*GetRequest(), caller_); }

}  // namespace Operations
