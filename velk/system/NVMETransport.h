#pragma once
// NVMe pass-through: one admin or I/O command to an NVMe drive through its
// miniport driver ("NvmeMini").

#include "velk/commands/NVMERequest.h"

#include <string>

namespace Core::SysMod {

// Opens the address's node and sends the command. Succeeds only when the
// driver took the request, its return code is 0 and the completion entry's
// status field is 0; only then is the data area copied back (directions 0
// and 4), so a failed read leaves the caller's buffer as it was.
bool SendNVMERequest(const std::string& address, Interface::SysMod::Command::NVMERequest& request);

}  // namespace Core::SysMod
