#pragma once
// The send entry points of the controller (BMIC) and SCSI paths, in front of
// their transports: while the command cache is on and the adapter's entry is
// enabled, a read the adapter answered before is answered from memory, and
// any other command drops what the adapter's entry holds. Each returns true
// when the request was delivered (from the cache or by the transport); the
// request block then carries the device's statuses, data and sense.

#include <cstdint>
#include <functional>
#include <string>

#include "velk/commands/BMICRequest.h"
#include "velk/commands/SCSIRequest.h"

namespace Core::SysMod {

// lookupDisabled: always send, and keep nothing. storeDisabled: keep nothing.
bool SendCachedBMICRequest(const std::string& address, Interface::SysMod::Command::BMICRequest& request,
                           bool lookupDisabled, bool storeDisabled);

// Told, after a request that was delivered, the data bytes the device moved
// in (a replay moves what the kept reply holds, up to the length asked);
// answers whether the reply is whole, so that it may be kept.
using DataInMoved = std::function<bool(uint32_t moved)>;

// A SCSI read keeps only the bytes the device moved, and only from a reply
// `moved` calls whole.
bool SendCachedSCSIRequest(const std::string& address, Interface::SysMod::Command::SCSIRequest& request,
                           bool lookupDisabled, bool storeDisabled, const DataInMoved& moved);

}  // namespace Core::SysMod
