#pragma once
// ATA commands to SATA drives: wrapped in ATA PASS-THROUGH(16) for a drive
// behind a controller or on a SCSI node, or sent with ATA pass-through
// directly to a disk node.

#include "velk/system/ATARequest.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/NodeHandle.h"

#include "platform/ata_pass_through.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

bool SendATARequest(const std::string& address, Interface::SysMod::Command::ATARequest& request,
                    uint32_t* transferred = nullptr);
// The path follows the address: a "CISS" or "CSMI" protocol address takes
// ATA PASS-THROUGH(16) through the dispatcher and reads the returned
// registers from the sense data; no protocol address and a "SCSI"/"SCSIPT"
// bus takes it by plain SCSI pass-through; anything else ATA pass-through
// directly. A protocol address of another form fails without sending.
// One that gives `transferred` gets there, after a request that went
// through, the data bytes the device moved (at most the length asked).
bool SendATACommand(const NodeHandle& node, const DeviceAddress& fields,
                    Interface::SysMod::Command::ATARequest& request, uint32_t* transferred = nullptr);

// ATA PASS-THROUGH(16) for the request; false unless size is exactly 16.
bool BuildATAPassThroughCDB(const Interface::SysMod::Command::ATARequest& request, uint8_t* cdb, uint32_t size);

// Whether the ATA status in the sense data shows no error. Fixed sense counts
// only when it says it carries the ATA registers (ASC/ASCQ 00h/1Dh).
bool IsATACommandSuccessful(const uint8_t* sense, uint32_t senseLength);

// ATA pass-through directly. The device's registers come back, in task-file
// order, into at most 8 bytes of the sense buffer, and the whole returned
// record into `returned` when it is not null.
bool SendATAPassThrough(uint32_t& lowLevelStatus, const NodeHandle& node, uint32_t direction,
                        const Interface::SysMod::Command::ATATaskFile& previous,
                        const Interface::SysMod::Command::ATATaskFile& current, void* data, uint32_t dataLength,
                        uint32_t timeout, uint8_t* sense, uint32_t senseSize,
                        ATA_PASS_THROUGH_DIRECT* returned = nullptr);

}  // namespace Core::SysMod
