#include "velk/commands/BmicCommand.h"

BmicCommand::BmicCommand()
    : request{}, cacheStoreDisabled(false), cacheLookupDisabled(false), timeout(0), retryLimit(kDefaultRetryLimit)
{
}

BmicCommand::~BmicCommand() = default;
