#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// Points a command's request block at its command block and data: what the
// SCSI family's Execute overrides do before handing the command to a device.
inline void FillScsiRequest(ScsiCommand& command, const uint8_t* cdb, uint8_t cdbLength, uint32_t direction,
                            void* data, uint32_t dataLength)
{
    Interface::SysMod::Command::SCSIRequest& request = *command.GetRequest();
    request.pCdb = cdb;
    request.u8CdbLength = cdbLength;
    request.u32Direction = direction;
    request.pData = data;
    request.u32DataLength = dataLength;
}

// Direction codes of the request block.
constexpr uint32_t kScsiDataIn = 0;
constexpr uint32_t kScsiDataOut = 2;
constexpr uint32_t kScsiNoDataRescan = 3;
constexpr uint32_t kScsiNoData = 5;

// The low-level status of a command that refuses its arguments and sends
// nothing (ERROR_INVALID_PARAMETER).
constexpr int32_t kScsiRefusedStatus = 87;
