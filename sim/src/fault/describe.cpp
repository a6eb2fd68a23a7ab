/*
 * Turns fault actions and request kinds into text. describe gives an action with its parameters,
 * actionName gives each action kind's camel-case name, and requestKindName gives a request kind as
 * a phrase with its article. Each is a switch with a case for every enumerator, so the trailing
 * empty string is reached only for a value outside the enumeration.
 */
#include <cstdio>

#include "sim/faults.h"

namespace sim {

std::string describe(const FaultAction& a) {
    using Kind = FaultAction::Kind;
    switch (a.kind) {
    case Kind::SystemError:
        return "system error " + std::to_string(a.error);
    // An open error and a system error differ only in their words; both show the numeric error.
    case Kind::OpenError:
        return "open error " + std::to_string(a.error);
    case Kind::Busy:
        return "busy";
    case Kind::TaskSetFull:
        return "task set full";
    case Kind::CheckCondition: {
        char sense[16];
        // Key 5, ASC 0x24 and ASCQ 0 give "5/24/00". snprintf cuts the text at 16 bytes rather
        // than writing past the buffer.
        std::snprintf(sense, sizeof sense, "%X/%02X/%02X", a.sense.key, a.sense.asc, a.sense.ascq);
        // The last word tells fixed sense data from descriptor sense data.
        return std::string("check condition ") + sense +
               (a.senseFormat == scsi::SenseFormat::Fixed ? " fixed" : " descriptor");
    }
    case Kind::ShortAnswer:
        // For example "short answer by 4, unnoticed"; the flag adds its words only when it is set.
        return "short answer by " + std::to_string(a.bytes) + (a.unnoticed ? ", unnoticed" : "");
    case Kind::LongAnswer:
        return "long answer by " + std::to_string(a.bytes);
    case Kind::Delay:
        return "delay " + std::to_string(a.milliseconds) + " ms";
    case Kind::Hang:
        return "hang";
    case Kind::ReturnCode:
        return "return code " + std::to_string(a.error);
    case Kind::CommandStatus:
        return "command status " + std::to_string(a.error);
    case Kind::WrongSequence:
        return "wrong sequence";
    case Kind::DataRequest:
        return "data request";
    }
    return "";
}

const char* actionName(FaultAction::Kind kind) {
    using Kind = FaultAction::Kind;
    switch (kind) {
    case Kind::SystemError:
        return "systemError";
    case Kind::OpenError:
        return "openError";
    case Kind::Busy:
        return "busy";
    case Kind::TaskSetFull:
        return "taskSetFull";
    case Kind::CheckCondition:
        return "checkCondition";
    case Kind::ShortAnswer:
        return "shortAnswer";
    case Kind::LongAnswer:
        return "longAnswer";
    case Kind::Delay:
        return "delay";
    case Kind::Hang:
        return "hang";
    case Kind::ReturnCode:
        return "returnCode";
    case Kind::CommandStatus:
        return "commandStatus";
    case Kind::WrongSequence:
        return "wrongSequence";
    case Kind::DataRequest:
        return "dataRequest";
    }
    return "";
}

// Each phrase starts with its article, so it can stand as a noun inside a sentence; Tunnel names
// the carrier, not the tunnel itself.
const char* requestKindName(RequestKind request) {
    switch (request) {
    case RequestKind::ScsiPassThrough:
        return "a SCSI pass-through request";
    case RequestKind::AtaPassThrough:
        return "an ATA pass-through request";
    case RequestKind::CsmiSsp:
        return "a CSMI SSP pass-through";
    case RequestKind::Smp:
        return "an SMP request";
    case RequestKind::CissPassThrough:
        return "a CISS pass-through command";
    case RequestKind::AacapiPassThrough:
        return "an AACAPI pass-through command";
    case RequestKind::Tunnel:
        return "the SIS tunnel's carrier";
    case RequestKind::DriverAnswer:
        return "a request the driver answers itself";
    case RequestKind::DriverNoData:
        return "a driver's rescan or refusal";
    case RequestKind::Nvme:
        return "an NVMe command";
    case RequestKind::Query:
        return "a disk or property query";
    case RequestKind::NoDataQuery:
        return "a property's existence query or a bus rescan";
    case RequestKind::DeferredCommand:
        return "a deferred-update command";
    case RequestKind::DeferredReset:
        return "a deferred-update bus device reset";
    case RequestKind::DeferredSleep:
        return "a deferred-update sleep";
    case RequestKind::ChannelSetup:
        return "a channel set-up call";
    case RequestKind::ChannelSend:
        return "a channel send";
    case RequestKind::ChannelReceive:
        return "a channel receive";
    case RequestKind::FileCall:
        return "a file call";
    }
    return "";
}

} // namespace sim
