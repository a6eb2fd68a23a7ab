#include "velk/operations/write/PrivateSCSICommand.h"

#include "velk/operations/write/RawRequestOutcome.h"

namespace Operations {

PrivateSCSICommand::PrivateSCSICommand(Interface::SysMod::Command::SCSIRequest& caller) : caller_(caller)
{
    SetCacheLookupDisabled(true);
    SetCacheStoreDisabled(true);
}

bool PrivateSCSICommand::Execute(SCSIDevice& device)
{
    return ExecuteCallerRequest(*GetRequest(), caller_, [&] { return ScsiCommand::Execute(device); });
}

void PrivateSCSICommand::ReturnStatus() const
{
    CopyRequestStatus(*GetRequest(), caller_);
    ReturnDataInMoved(GetDataInMoved(), caller_);
}

}  // namespace Operations
