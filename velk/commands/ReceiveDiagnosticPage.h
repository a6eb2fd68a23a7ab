#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// RECEIVE DIAGNOSTIC RESULTS of `page` (PCV set) into a buffer of `length`
// bytes, asking for `allocation` bytes. After a successful send the page
// length (bytes 2-3) and generation code (bytes 4-7) are in host order. A
// reply cut short of both the allocation and its page length fails.
bool ReceiveDiagnosticPage(ScsiCommand& command, SCSIDevice& device, uint8_t page, uint16_t allocation,
                           uint8_t* buffer, uint32_t length);
