/*
 * Routes a ProtocolCommand to the pass-through for its protocol number and fills the command's
 * outputs. SendProtocolCommand decodes the protocol address, and a parent address when it is SCSI,
 * into DecodedAddress values, then sends by CISS, SIS, CSMI or SCSI pass-through. Protocols with
 * no route, and addresses that do not decode as their route needs, are refused with
 * ERROR_INVALID_PARAMETER before anything is sent. dataOutShort is cleared on entry and set only
 * by the CISS, SIS and CSMI routes.
 */
#include "velk/system/ProtocolDispatcher.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/system/CISSPassThrough.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/OpenAddress.h"
#include "velk/system/SISRouting.h"
#include "velk/system/ShortWrite.h"

#include "platform/types.h"

namespace Core::SysMod {

namespace {

constexpr int TraceMask = 0x20;

bool startsWith(const std::string& text, const char* prefix)
{
    // Only the first four characters are compared, so the separator after a prefix is not checked.
    return text.compare(0, 4, prefix) == 0;
}

bool refuse(ProtocolCommand& command)
{
    // A refusal changes no other output.
    command.lowLevelStatus = ERROR_INVALID_PARAMETER;
    return false;
}

bool sendCISS(const NodeHandle& node, ProtocolCommand& command, const DecodedAddress& address)
{
    if (!address.device) {
        return refuse(command);
    }
    RequestContext context(false);
    // The caller's command status, when given, goes in as the starting value, and the result is
    // written back to it.
    uint16_t commandStatus = command.commandStatus != nullptr ? *command.commandStatus : 0;
    const bool ok = SendCISSPassThrough(context, node, address.deviceAddress, command.direction, command.cdb,
                                        command.cdbLength, command.data, command.dataLength, command.sense,
                                        command.senseLength, command.scsiStatus, commandStatus);
    if (command.commandStatus != nullptr) {
        *command.commandStatus = commandStatus;
    }
    // The bytes moved are reported only when the pass-through succeeded.
    if (ok && command.transferred != nullptr) {
        *command.transferred = context.dataMoved;
    }
    command.lowLevelStatus = context.lowLevelStatus;
    // The residual counts what the device did not take, whether it ended the
    // command well or with a status of its own; a command the controller
    // ended itself (no device, aborted) reached no device to take anything.
    const bool counted = commandStatus == CommandStatusDataUnderrun || commandStatus == CommandStatusTargetStatus;
    command.dataOutShort = ok && counted && TookShort(command.direction, context.dataMoved, command.dataLength);
    return ok;
}

// The paths that give back in dataLength the bytes moved.
bool judgeBytesMoved(ProtocolCommand& command, uint32_t sent, bool ok)
{
    // By this point dataLength holds the bytes moved, and sent holds the length asked for.
    command.dataOutShort = ok && TookShort(command.direction, command.dataLength, sent);
    return ok;
}

bool sendCSMI(const NodeHandle& node, ProtocolCommand& command, const CSMITarget& target)
{
    RequestContext context(false);
    // The length is saved before the call because the CSMI pass-through replaces dataLength with
    // the bytes moved.
    const uint32_t sent = command.dataLength;
    const bool ok = SendCSMISSPPassThrough(context, node, command.direction, target, command.cdb, command.cdbLength,
                                           command.data, command.dataLength, command.sense, command.senseLength,
                                           command.scsiStatus);
    command.lowLevelStatus = context.lowLevelStatus;
    return judgeBytesMoved(command, sent, ok);
}

}  // namespace

DecodedAddress DecodeProtocolAddress(const std::string& protocolAddress)
{
    DecodedAddress decoded;
    // rest skips the four-letter prefix and its separator. An address of five characters or fewer
    // leaves rest empty.
    const std::string rest = protocolAddress.size() > 5 ? protocolAddress.substr(5) : std::string();
    if (startsWith(protocolAddress, "CISS")) {
        Common::HexStringToBuffer(rest, decoded.deviceAddress, sizeof decoded.deviceAddress);
        decoded.device = true;
    } else if (startsWith(protocolAddress, "BMIC")) {
        // Example: "BMIC:258" gives drive 258 = 0x0102, stored low byte first as bytes 0x02 and
        // 0x01. Byte 3 is set and the other bytes stay zero.
        unsigned short drive = 0;
        Common::StringToUInt16(drive, rest);
        decoded.deviceAddress[0] = static_cast<uint8_t>(drive);
        decoded.deviceAddress[1] = static_cast<uint8_t>(drive >> 8);
        decoded.deviceAddress[3] = 0x40;
        decoded.device = true;
    } else if (startsWith(protocolAddress, "SCSI")) {
        ParseSCSIAddress(protocolAddress, decoded.path, decoded.target, decoded.lun);
        decoded.scsi = true;
    } else if (startsWith(protocolAddress, "CSMI")) {
        const std::size_t colon = rest.find(':');
        // With no colon in rest, or a colon first in it, there is no phy number. The address then
        // stays undecoded, with csmi false.
        if (colon != std::string::npos && colon != 0) {
            decoded.csmiTarget.phy = Common::StringToUInt8(rest.substr(0, colon));
            Common::HexStringToBuffer(rest.substr(colon + 1), decoded.csmiTarget.address,
                                      sizeof decoded.csmiTarget.address);
            decoded.csmi = true;
        }
    }
    return decoded;
}

ProtocolCommand CommandForAddress(const DeviceAddress& fields)
{
    ProtocolCommand command;
    command.protocol = ProtocolNumber(fields);
    command.protocolAddress = fields[FieldProtocolAddress];
    command.parentProtocolAddress = fields[FieldParentProtocolAddress];
    command.kind = fields[FieldKind];
    return command;
}

const char* ProtocolName(uint16_t protocol)
{
    switch (protocol) {
    case ProtocolCISS: return "CISS";
    case ProtocolCISSPQI: return "CISS_PQI";
    case ProtocolSIS: return "SIS";
    case ProtocolCSMI: return "CSMI";
    case ProtocolCSMIPQI: return "CSMI_PQI";
    case ProtocolSCSI: return "SCSI";
    case ProtocolESXnXQSA: return "ESXnXQSA";
    case ProtocolESXnPQI: return "ESXnPQI";
    default: return "Unknown";
    }
}

bool SendProtocolCommand(const NodeHandle& node, ProtocolCommand& command)
{
    // This is cleared first, so every return, refusals included, leaves no earlier value behind.
    command.dataOutShort = false;
    if (!IsNodeOpen(node)) {
        // A node that failed to open reports the error of its open.
        command.lowLevelStatus = node.lastError;
        return false;
    }
    const DecodedAddress address = DecodeProtocolAddress(command.protocolAddress);
    DecodedAddress parent;
    // When the parent is not a SCSI address, parent keeps target 0xFF with path and lun 0.
    if (startsWith(command.parentProtocolAddress, "SCSI")) {
        ParseSCSIAddress(command.parentProtocolAddress, parent.path, parent.target, parent.lun);
    }

    switch (command.protocol) {
    case ProtocolCISS:
    case ProtocolCISSPQI:
        return sendCISS(node, command, address);
    case ProtocolSIS: {
        // The length is saved because the SIS route hands back the bytes moved in dataLength.
        const uint32_t sent = command.dataLength;
        return judgeBytesMoved(command, sent, SendSISCommand(node, command, address, parent));
    }
    case ProtocolCSMI:
        if (!address.csmi) {
            Common::DebugLogMasked(TraceMask, "Invalid or empty CSMI address.");
            return refuse(command);
        }
        return sendCSMI(node, command, address.csmiTarget);
    case ProtocolCSMIPQI: {
        // The target takes the 8-byte device address decoded from a CISS or BMIC protocol address.
        // Its phy stays as the default CSMITarget gives it.
        CSMITarget target;
        std::copy(std::begin(address.deviceAddress), std::end(address.deviceAddress), target.address);
        return sendCSMI(node, command, target);
    }
    case ProtocolSCSI:
        return SendSCSIPassThrough(node, command);
    case ProtocolNone:
        Common::DebugLogMasked(TraceMask, "Invalid device protocol (SPT_NONE) found. Possibly a failed drive.");
        return refuse(command);
    default:
        return refuse(command);
    }
}

}  // namespace Core::SysMod
