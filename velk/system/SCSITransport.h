#pragma once
// SCSI, controller (BMIC) and logical-drive requests to a device named by its
// address: each opens the address's node, sends the command block through
// the protocol dispatcher and closes the node again.

#include "velk/commands/BMICRequest.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/LogicalIORequest.h"
#include "velk/system/NodeHandle.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// The request's command block by the protocol of the address; the statuses
// and sense come back in the block. The block's command status is 0, or a
// data underrun when the device took only part of the data sent out
// (direction 2), on every path.
// A caller of SendSCSICommand that gives `commandStatus` gets there the
// controller's command status of the controller pass-through (protocols 0
// and 1; 2 when the device moved less data than asked for); other paths
// leave it as it was. One that gives `transferred` gets there, after a
// request that went through, the data bytes the device moved, on every path
// (at most the data length asked for). The request keeps its data length,
// so that the same request sent again asks for what its command block names.
bool SendSCSIRequest(const std::string& address, Interface::SysMod::Command::SCSIRequest& request,
                     uint32_t* transferred = nullptr);
bool SendSCSICommand(const NodeHandle& node, const DeviceAddress& fields,
                     Interface::SysMod::Command::SCSIRequest& request, uint16_t* commandStatus = nullptr,
                     uint32_t* transferred = nullptr);

// A controller command as a BMIC read (0x26) or write (0x27) command block to
// the controller of the address. Only the controller pass-through (protocol
// numbers 0 and 1) returns a command status; others leave 0, or a data
// underrun when the controller took only part of the data sent out.
bool SendBMICRequest(const std::string& address, Interface::SysMod::Command::BMICRequest& request);
bool SendBMICCommand(const NodeHandle& node, const DeviceAddress& fields,
                     Interface::SysMod::Command::BMICRequest& request);

// The 10-byte BMIC command block of a controller request.
void BuildBMICCdb(const Interface::SysMod::Command::BMICRequest& request, uint8_t* cdb);

// A read or write of whole 512-byte blocks of a logical drive: controller
// commands 0x26/0x27 on protocols 2 and 4, READ(16)/WRITE(16) on 0, 7 and 8.
// Succeeds only when the device took it with SCSI status 0 (and, on the
// controller pass-through, command status 0, 2 or 3).
bool SendLogicalIORequest(const std::string& address, Interface::SysMod::Command::LogicalIORequest& request);
bool SendLogicalIOCommand(uint32_t& lowLevelStatus, const NodeHandle& node, uint16_t protocol,
                          const std::string& protocolAddress, const std::string& parentProtocolAddress, bool write,
                          uint64_t firstBlock, void* data, uint32_t& dataLength);

// The 16-byte command block of a logical read or write on a protocol.
// False for protocols that have none.
bool BuildLogicalIOCdb(uint16_t protocol, const std::string& protocolAddress, bool write, uint64_t firstBlock,
                       uint32_t dataLength, uint8_t* cdb);

// Asks the adapter of the address to rescan its buses.
bool RescanBus(const std::string& address);
bool SendRescanBus(const NodeHandle& node);

}  // namespace Core::SysMod
