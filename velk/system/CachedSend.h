#pragma once
// The send entry points of the controller (BMIC) and SCSI paths, in front of
// their transports: while the command cache is on and the adapter's entry is
// enabled, a read the adapter answered before is answered from memory, and
// any other command drops what the adapter's entry holds. Each returns true
// when the request was delivered (from the cache or by the transport); the
// request block then carries the device's statuses, data and sense.

#include <string>

#include "velk/commands/BMICRequest.h"
#include "velk/commands/SCSIRequest.h"

namespace Core::SysMod {

// lookupDisabled: always send, and keep nothing. storeDisabled: keep nothing.
bool SendCachedBMICRequest(const std::string& address, Interface::SysMod::Command::BMICRequest& request,
                           bool lookupDisabled, bool storeDisabled);
bool SendCachedSCSIRequest(const std::string& address, Interface::SysMod::Command::SCSIRequest& request,
                           bool lookupDisabled, bool storeDisabled);

}  // namespace Core::SysMod
