// Injected faults: a matcher picks requests (by device object, transport,
// target, command, operation code or ATA command, and which occurrence), an
// action says what goes wrong. Set by tests or listed in the machine's
// description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/scsi.h"

namespace sim {

struct FaultMatch {
    // Empty texts and an absent code match anything.
    std::string object;     // a device object's name
    std::string transport;  // "SCSI_PASS_THROUGH_DIRECT", …
    // A target's name or its address text; a controller's management
    // command that names one of its devices is matched by that device too.
    std::string target;
    std::string command;    // a command name as the request log has it
    std::optional<uint8_t> opcode;
    // The command register of an ATA command, wherever it goes: an ATA
    // PASS-THROUGH(16)'s or an ATA pass-through request's.
    std::optional<uint8_t> ataCommand;
    // The occurrence of a matching request that the fault hits, counted from
    // 1 since the fault was set; 0 hits every one.
    unsigned nth = 0;
};

struct FaultAction {
    enum class Kind {
        SystemError,     // the request fails with `error`
        OpenError,       // opening the object fails with `error`
        Busy,            // BUSY status, for `tries` requests
        TaskSetFull,     // TASK SET FULL status, for `tries` requests
        CheckCondition,  // CHECK CONDITION with `sense` in `senseFormat`
        ShortAnswer,     // `bytes` fewer bytes come back
        LongAnswer,      // the answer claims `bytes` more than fit the buffer
        Delay,           // the answer comes `milliseconds` later on the clock
        Hang,            // no answer until the calling thread is killed
        // The request reaches the driver or controller and no device: the
        // driver answers with return code `error` (CSMI, NVMe, AACAPI), or
        // the controller with command status `error` (an NVMe Status Field).
        ReturnCode,
        CommandStatus,
        // A reply whose sequence number is not the request's comes first;
        // the right one stays queued (the management-processor channel).
        WrongSequence,
        // An ATA request comes back with DRQ set and ERR clear in its
        // status, the command not taken (other requests answer as usual).
        DataRequest,
    };
    Kind kind = Kind::SystemError;
    uint32_t error = 0;
    unsigned tries = 1;
    scsi::Sense sense;
    scsi::SenseFormat senseFormat = scsi::SenseFormat::Fixed;
    uint32_t bytes = 0;
    // With ShortAnswer: a device given data that came short does not notice.
    // What did not arrive reads as zeros where the device keeps the data, and
    // it answers as though all had come; only the envelope's count of bytes
    // moved tells (a port driver that reports the underrun with GOOD status).
    bool unnoticed = false;
    uint32_t milliseconds = 0;
};

struct Fault {
    FaultMatch match;
    FaultAction action;
};

// The requests a fault can hit, by the envelope that answers them: each
// reports a fault in its own way, and some cannot report some faults.
enum class RequestKind : uint8_t {
    ScsiPassThrough,    // a SCSI command through SCSI_PASS_THROUGH_DIRECT
    AtaPassThrough,     // an ATA command through ATA_PASS_THROUGH_DIRECT
    CsmiSsp,            // a SCSI command through a CSMI SSP pass-through (also inside the SIS tunnel)
    Smp,                // an SMP request through a CSMI SMP pass-through
    CissPassThrough,    // a SCSI command through the CISS pass-through
    AacapiPassThrough,  // a SCSI command through the AACAPI pass-through
    Tunnel,             // the AACAPI pass-through that carries a CSMI buffer
    DriverAnswer,       // a request a miniport driver answers itself with data (CSMI, BRLCSMI, AACAPI)
    DriverNoData,       // one that moves none ("CISS RESCAN", "CISS PASS-THROUGH")
    Nvme,               // an NVMe command through the NVMe miniport
    Query,              // a disk request, a standard storage property query
    NoDataQuery,        // a query whether a property exists, a bus rescan
    DeferredCommand,    // a SCSI command of a controller's deferred-update engine
    DeferredReset,      // its bus device reset
    DeferredSleep,      // its sleep
    ChannelSetup,       // BrlCiInitialize, BrlCiCreate, BrlCiClose
    ChannelSend,        // BrlCiSend
    ChannelReceive,     // BrlCiRecv
    FileCall,           // a read or write of a file
};
inline constexpr RequestKind kRequestKinds[] = {
    RequestKind::ScsiPassThrough, RequestKind::AtaPassThrough, RequestKind::CsmiSsp,      RequestKind::Smp,
    RequestKind::CissPassThrough, RequestKind::AacapiPassThrough, RequestKind::Tunnel,    RequestKind::DriverAnswer,
    RequestKind::DriverNoData,    RequestKind::Nvme,            RequestKind::Query,       RequestKind::NoDataQuery,
    RequestKind::DeferredCommand, RequestKind::DeferredReset,   RequestKind::DeferredSleep, RequestKind::ChannelSetup,
    RequestKind::ChannelSend,     RequestKind::ChannelReceive,  RequestKind::FileCall,
};

// Whether a fault of `kind` can act on a request of `request`: a fault
// matches only the requests it acts on (an open error, opens only).
bool acts(FaultAction::Kind kind, RequestKind request);
// How the machine description and the messages name them.
const char* actionName(FaultAction::Kind kind);
const char* requestKindName(RequestKind request);

// What a fault is matched against. Most requests name no device behind a
// controller, so the drive fields may be left out.
struct FaultSubject {
    explicit FaultSubject(RequestKind request) : request(request) {}
    FaultSubject(RequestKind request, std::string object, std::string transport, std::string targetName, std::string targetAddress,
                 std::string command, std::optional<uint8_t> opcode, std::string driveName = {},
                 std::string driveAddress = {})
        : request(request), object(std::move(object)), transport(std::move(transport)), targetName(std::move(targetName)),
          targetAddress(std::move(targetAddress)), command(std::move(command)), opcode(opcode),
          driveName(std::move(driveName)), driveAddress(std::move(driveAddress)) {}

    RequestKind request;
    std::string object;
    std::string transport;
    std::string targetName;
    std::string targetAddress;
    std::string command;
    std::optional<uint8_t> opcode;
    std::optional<uint8_t> ataCommand;
    // The device a controller's management command names, when it names one.
    std::string driveName;
    std::string driveAddress;
    // Whether the request carries data either way: a short answer matches
    // only one that does.
    bool movesData = true;
};

class FaultTable {
public:
    void add(Fault fault);
    std::vector<Fault> list() const;
    void clear();
    // Counts the open with every open fault that matches it; the action of
    // the first that hits it.
    std::optional<FaultAction> onOpen(const std::string& object);
    // The same for a request and the other actions.
    std::optional<FaultAction> onRequest(const FaultSubject& subject);
    // Whether some fault names the object.
    bool namesObject(const std::string& object) const;

private:
    struct Entry {
        Fault fault;
        unsigned seen = 0;
    };
    std::optional<FaultAction> hit(const FaultSubject& subject, bool open);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

FaultTable& faults();

// File faults: a fault whose object is a file's Windows path and whose
// command is "fread" or "fwrite" hits those calls on a stream of the file;
// "shortAnswer" moves `bytes` fewer and fails the call with errno `error`
// (EIO when 0); a read's bytes are counted from what one fill of the
// stream's buffer brought. Answers the stream itself when no fault names the
// file, else a stream over it that consults the fault table (unbuffered when
// it writes).
FILE* faultableStream(FILE* stream, const std::string& windowsPath, const char* mode);
// Whether file faults go by this command name (the stream and handle calls).
bool isFileCallName(const std::string& name);

// A fault's action as the request log names it ("check condition 5/24/00").
std::string describe(const FaultAction& action);

} // namespace sim
