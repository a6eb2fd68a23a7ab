#pragma once
// NVMe pass-through: one admin or I/O command to an NVMe drive through its
// miniport driver ("NvmeMini").

#include "velk/commands/NVMERequest.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Opens the address's node and sends the command. Succeeds only when the
// driver took the request, its return code is 0 and the completion entry's
// status field is 0; only then is the data the drive moved copied back
// (directions 0 and 4): as many bytes as the driver's return buffer length
// gives after the data offset, at most the data length. The rest of the
// caller's buffer, and all of it after a failed read, stays as it was. A
// caller that gives `transferred` gets there, after a successful read, the
// bytes copied back.
bool SendNVMERequest(const std::string& address, Interface::SysMod::Command::NVMERequest& request,
                     uint32_t* transferred = nullptr);

}  // namespace Core::SysMod
