/*
 * Turns a logical block read or write into a protocol command. BuildLogicalIOCdb lays out a
 * 16-byte CDB whose form depends on the protocol. SendLogicalIOCommand checks the node and builds
 * the CDB. It sends SIS and CSMI-PQI requests as array-controller commands to the parent address,
 * and the others as logical-drive commands to the drive. The length moved and the low-level status
 * go back to the caller. SendLogicalIORequest opens the address, then feeds a request's fields in
 * and writes the status back.
 */
#include "velk/core/Conversions.h"
#include "velk/system/ProtocolDispatcher.h"
#include "velk/system/RequestBuffer.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

#include "platform/types.h"

#include <cstring>

namespace Core::SysMod {

namespace {

constexpr uint32_t BlockSize = 512;
constexpr uint32_t LogicalIOTimeout = 60;
constexpr uint8_t LogicalIOCdbLength = 16;

// The logical drive number of a "CISS:" or "BMIC:" protocol address; 0 for any other.
uint16_t logicalDrive(const std::string& protocolAddress)
{
    const DecodedAddress address = DecodeProtocolAddress(protocolAddress);
    if (!address.device) {
        return 0;
    }
    // The drive number is little-endian in the first two address bytes: bytes 0x05, 0x01 give
    // drive 0x0105, that is 261.
    return static_cast<uint16_t>(address.deviceAddress[1] << 8 | address.deviceAddress[0]);
}

// Command statuses of a controller command that moved its data: OK, underrun, overrun.
bool commandStatusMovedData(uint16_t commandStatus)
{
    return commandStatus == 0 || commandStatus == 2 || commandStatus == 3;
}

}  // namespace

bool BuildLogicalIOCdb(uint16_t protocol, const std::string& protocolAddress, bool write, uint64_t firstBlock,
                       uint32_t dataLength, uint8_t* cdb)
{
    std::memset(cdb, 0, LogicalIOCdbLength);
    // The count is in whole blocks, so bytes short of a block are dropped: 4096 bytes give 8
    // blocks, 1000 give 1.
    const uint32_t blocks = dataLength / BlockSize;
    switch (protocol) {
    case ProtocolSIS:
    case ProtocolCSMIPQI: {
        // The controller form splits each value over two places. The drive's low byte goes in byte
        // 1 and its high byte in byte 9. The first block's low 32 bits go in bytes 2 to 5 and its
        // high 32 bits in bytes 10 to 13. The block count's low 16 bits go in bytes 7 and 8, and
        // bits 16 to 23 in byte 15.
        const uint16_t drive = logicalDrive(protocolAddress);
        cdb[0] = write ? 0x27 : 0x26;
        cdb[1] = static_cast<uint8_t>(drive);
        PutBigEndian(cdb + 2, firstBlock, 4);
        cdb[6] = write ? 0x30 : 0x20;
        PutBigEndian(cdb + 7, blocks, 2);
        cdb[9] = static_cast<uint8_t>(drive >> 8);
        PutBigEndian(cdb + 10, firstBlock >> 32, 4);
        cdb[15] = static_cast<uint8_t>(blocks >> 16);
        return true;
    }
    case ProtocolCISS:
    case ProtocolESXnXQSA:
    case ProtocolESXnPQI:
        // These are the SCSI READ(16) and WRITE(16) opcodes. The 8-byte first block fills bytes 2
        // to 9, and the count fills bytes 11 to 13, leaving byte 10 zero from the memset.
        cdb[0] = write ? 0x8A : 0x88;
        PutBigEndian(cdb + 2, firstBlock, 8);
        PutBigEndian(cdb + 11, blocks, 3);
        return true;
    default:
        return false;
    }
}

bool SendLogicalIORequest(const std::string& address, Interface::SysMod::Command::LogicalIORequest& request)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    uint32_t lowLevelStatus = 0;
    // request.u32DataLength is passed by reference, so the length the transport actually moved is
    // written back into the request.
    const bool ok = SendLogicalIOCommand(lowLevelStatus, node, ProtocolNumber(fields), fields[FieldProtocolAddress],
                                         fields[FieldParentProtocolAddress], request.u32Write != 0,
                                         request.u64FirstBlock, request.pData, request.u32DataLength);
    request.i32LowLevelStatus = static_cast<int32_t>(lowLevelStatus);
    return ok;
}

bool SendLogicalIOCommand(uint32_t& lowLevelStatus, const NodeHandle& node, uint16_t protocol,
                          const std::string& protocolAddress, const std::string& parentProtocolAddress, bool write,
                          uint64_t firstBlock, void* data, uint32_t& dataLength)
{
    if (!IsNodeOpen(node)) {
        // Nothing is sent when the node is not open; the node's last error becomes the status.
        lowLevelStatus = node.lastError;
        return false;
    }
    uint8_t cdb[LogicalIOCdbLength];
    if (!BuildLogicalIOCdb(protocol, protocolAddress, write, firstBlock, dataLength, cdb)) {
        // A protocol with no CDB form reports an invalid parameter without sending anything.
        lowLevelStatus = ERROR_INVALID_PARAMETER;
        return false;
    }
    const bool controllerCommand = protocol == ProtocolSIS || protocol == ProtocolCSMIPQI;
    uint16_t commandStatus = 0;
    ProtocolCommand command;
    command.protocol = protocol;
    // A controller command goes to the parent's address, which leaves the drive number inside the
    // CDB as the only way the drive is named.
    command.protocolAddress = controllerCommand ? parentProtocolAddress : protocolAddress;
    command.parentProtocolAddress = parentProtocolAddress;
    command.kind = controllerCommand ? "ARRAY_CONTROLLER" : "LOGICAL_DRIVE";
    command.direction = write ? DirectionOut : DirectionIn;
    command.cdb = cdb;
    command.cdbLength = LogicalIOCdbLength;
    command.data = data;
    command.dataLength = dataLength;
    command.timeout = LogicalIOTimeout;
    command.commandStatus = &commandStatus;
    const bool sent = SendProtocolCommand(node, command);
    dataLength = command.dataLength;
    lowLevelStatus = command.lowLevelStatus;
    // Success needs the command delivered and SCSI status 0. For CISS it also needs a command
    // status of OK, underrun or overrun; other protocols ignore that status.
    return sent && command.scsiStatus == 0 && (protocol != ProtocolCISS || commandStatusMovedData(commandStatus));
}

}  // namespace Core::SysMod
