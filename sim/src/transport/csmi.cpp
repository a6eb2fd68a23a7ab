/*
 * Answers CSMI miniport requests on an adapter's CSMI port. answerCsmi checks the buffer header
 * and looks the control code up in kRequests to name the request and check its signature and least
 * payload. It hands SSP and SMP pass-through to the csmi pass-through functions and every other
 * known request to answerOwn. answerOwn applies any driver fault first, then copies a raw reply
 * set for a probe, builds the record from the port's settings, or pauses or resumes activity. The
 * return code goes into the header, and for own requests ownReply gets the kept fault action along
 * with the buffer.
 */
#include "csmi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "command_names.h"
#include "csmi_pass_through.h"
#include "platform/types.h"
#include "driver_fault.h"
#include "sim/adapter_drivers.h"
#include "sim/csmi_port.h"

namespace sim {
namespace {

// Offsets in this file's records count within the payload; adding P turns them into buffer
// offsets, so P + 12 is payload byte 12.
constexpr size_t P = MiniportBuffer::kHeader;  // payload offsets count from here

enum class Signature { All, Sas };

// Reads buffer bytes 4 to 11 as text; text[8] stays zero, so only "CSMIALL" with a zero in byte 11
// counts as All, and anything else, even a garbled signature, counts as Sas.
Signature signatureOf(const MiniportBuffer& buffer) {
    char text[9] = {};
    for (size_t i = 0; i < 8; ++i) {
        text[i] = static_cast<char>(buffer.byte(4 + i));
    }
    return std::strcmp(text, "CSMIALL") == 0 ? Signature::All : Signature::Sas;
}

// Four 16-bit fields side by side: revision[0] at offset and revision[3] at offset + 6, 8 bytes in
// all.
void putRevision(MiniportBuffer& b, size_t offset, const std::array<uint16_t, 4>& revision) {
    for (size_t i = 0; i < 4; ++i) {
        b.put(offset + 2 * i, revision[i], 2);
    }
}

uint32_t driverInfo(const CsmiPort& port, MiniportBuffer& b) {
    const CsmiDriverInfo& d = port.settings().driver;
    b.putText(P + 0, d.name, 81);
    b.putText(P + 81, d.description, 81);
    putRevision(b, P + 162, d.revision);
    b.put(P + 170, 0, 2);   // CSMI major revision
    b.put(P + 172, 90, 2);  // CSMI minor revision
    return csmi::kSuccess;
}

uint32_t controllerConfig(const CsmiPort& port, const Adapter& adapter, MiniportBuffer& b) {
    const CsmiController& c = port.settings().controller;
    // Subsystem id in the high 16 bits and subsystem vendor in the low 16, e.g. 0x1234 and 0xABCD
    // give 0x1234ABCD.
    b.put(P + 12, uint32_t{adapter.pci().subsystem} << 16 | adapter.pci().subsystemVendor, 4);  // board id
    b.put(P + 16, c.slot, 2);
    b.put(P + 18, 5, 1);  // controller class: HBA
    b.put(P + 19, 3, 1);  // I/O bus type: PCI
    b.put(P + 20, c.bus, 1);
    b.put(P + 21, c.device, 1);
    b.put(P + 22, c.function, 1);
    b.putText(P + 52, c.serial, 81);
    putRevision(b, P + 134, c.firmware);
    putRevision(b, P + 142, c.bios);
    // SAS host bus adapter, or SAS RAID for a controller without phys of its own.
    b.put(P + 150, port.settings().phys.empty() ? 0x02 : 0x01, 4);
    return csmi::kSuccess;
}

uint32_t controllerStatus(const CsmiPort& port, MiniportBuffer& b) {
    const CsmiController& c = port.settings().controller;
    b.put(P + 0, c.status, 4);
    // The failure code is written only for status 2; for any other status those bytes keep what
    // the caller sent.
    if (c.status == 2) {
        b.put(P + 8, c.failureCode, 2);
    }
    return csmi::kSuccess;
}

// One identify record: device type, protocols, SAS address and phy.
void putIdentify(MiniportBuffer& b, size_t at, uint8_t deviceType, uint8_t initiator, uint8_t target,
                 uint64_t address, uint8_t phy) {
    // Device type goes into the high nibble of byte 0, e.g. type 1 becomes 0x10; the SAS address
    // is written big-endian.
    b.put(at + 0, uint8_t(deviceType << 4), 1);
    b.put(at + 2, initiator, 1);
    b.put(at + 3, target, 1);
    b.putBig(at + 12, address, 8);
    b.put(at + 20, phy, 1);
}

uint32_t phyInfo(const CsmiPort& port, MiniportBuffer& b) {
    const CsmiPortSettings& s = port.settings();
    // The whole phy area is zeroed first, so entries past the real phys read as zero and not as
    // the caller's bytes.
    b.clear(P, 4 + CsmiPort::kMaxPhys * 64);
    // A claimed count in the settings overrides the real one, so the count byte can disagree with
    // the entries filled below.
    b.put(P + 0, s.claimedPhyCount.value_or(static_cast<uint8_t>(s.phys.size())), 1);
    for (size_t i = 0; i < s.phys.size(); ++i) {
        const SasPhy& phy = s.phys[i];
        const size_t at = P + 4 + 64 * i;
        // Each 64-byte entry begins with the port's own identify, as an end device speaking SSP,
        // STP and SMP under the port's address; the attached device's identify follows at 36.
        putIdentify(b, at, sas::kEndDevice, sas::kSsp | sas::kStp | sas::kSmp, 0, s.address, phy.id);
        b.put(at + 28, phy.port, 1);
        // Negotiated rate reads 0 when nothing is attached, whatever rate the phy is set to.
        b.put(at + 29, phy.attached.deviceType == sas::kNoDevice ? 0 : phy.linkRate, 1);
        b.put(at + 30, sas::k1_5Gbps, 1);
        b.put(at + 31, sas::k12Gbps, 1);
        const SasAttached& a = phy.attached;
        putIdentify(b, at + 36, a.deviceType, a.initiatorProtocols, a.targetProtocols, a.address, a.phy);
    }
    return csmi::kSuccess;
}

uint32_t pauseOrResume(CsmiPort& port, MiniportBuffer& b, bool pause) {
    // The SAS address is read big-endian from the first 8 payload bytes; a port that refuses it
    // gives kInvalidParameter.
    return port.pauseOrResume(b.getBig(P + 0, 8), pause) ? csmi::kSuccess : csmi::kInvalidParameter;
}

// The reply given as bytes for a probe, when one is.
std::optional<std::vector<uint8_t>> rawReply(const CsmiRawReplies& raw, uint32_t opcode) {
    // An opcode other than the four probes never gets a raw reply, so it always goes on to be
    // answered normally.
    switch (opcode) {
    case csmi::kDriverInfo:
        return raw.driverInfo;
    case csmi::kControllerConfig:
        return raw.controllerConfig;
    case csmi::kControllerStatus:
        return raw.controllerStatus;
    case csmi::kPhyInfo:
        return raw.phyInfo;
    default:
        return std::nullopt;
    }
}

struct Request {
    uint32_t opcode;
    Signature signature;
    const char* name;
    size_t payload;  // the least payload length the request needs
};

// Opcode, required signature, logged name and least payload; answerCsmi turns a wrong signature
// into kBadControlCode and a payload shorter than listed into kInvalidParameter.
constexpr Request kRequests[] = {
    {csmi::kDriverInfo, Signature::All, "CSMI GET DRIVER INFO", 174},
    {csmi::kControllerConfig, Signature::All, "CSMI GET CONTROLLER CONFIG", 180},
    {csmi::kControllerStatus, Signature::All, "CSMI GET CONTROLLER STATUS", 36},
    {csmi::kPhyInfo, Signature::Sas, "CSMI GET PHY INFO", 4 + CsmiPort::kMaxPhys * 64},
    {csmi::kSmpPassThrough, Signature::Sas, "CSMI SMP PASSTHRU", 2064},
    {csmi::kSspPassThrough, Signature::Sas, "CSMI SSP PASSTHRU", 340},
    {csmi::kPauseActivity, Signature::Sas, "CSMI PAUSE ACTIVITY", 8},
    {csmi::kResumeActivity, Signature::Sas, "CSMI RESUME ACTIVITY", 8},
};

// Names an opcode kRequests lacks, e.g. 0x42 becomes "CSMI 0x00000042"; isCsmiCommandName reads
// this form back through numberAfter.
std::string unknownName(uint32_t opcode) {
    char text[24];
    std::snprintf(text, sizeof text, "CSMI 0x%08X", opcode);
    return text;
}

// The requests the port answers itself; pass-through goes on to a device,
// whose own faults apply there. `shortened` is the fault that hit the
// request, which may shorten the reply.
csmi::Outcome answerOwn(const ControlRequest& request, RequestRecord& record, CsmiPort& port, MiniportBuffer& b,
                        uint32_t opcode, std::optional<FaultAction>& shortened) {
    // The fault is looked up by this subject, so the target must be set first; movesData tells it
    // whether the caller sent any payload.
    record.target = request.object.adapter->name();
    FaultSubject subject{RequestKind::DriverAnswer, request.object.name, record.transport, port.name(),
                         record.target, record.command, uint8_t(opcode)};
    subject.movesData = b.payloadLength() > 0;
    const DriverFault fault = driverFault(subject, record);
    // A system error or a forced return code ends the request here, before the port or the buffer
    // changes; any other fault action is kept for the reply.
    if (fault.systemError != 0 || fault.returnCode) {
        return {fault.systemError, fault.returnCode.value_or(csmi::kSuccess)};
    }
    shortened = fault.action;
    if (const std::optional<std::vector<uint8_t>> given = rawReply(port.rawReplies(), opcode)) {
        // The payload as given, cut to the payload the caller sent.
        const size_t length = std::min(given->size(), b.payloadLength());
        b.clear(P, b.payloadLength());
        b.write(P, std::vector<uint8_t>(given->begin(), given->begin() + static_cast<std::ptrdiff_t>(length)));
        return {0, csmi::kSuccess};
    }
    switch (opcode) {
    case csmi::kDriverInfo:
        return {0, driverInfo(port, b)};
    case csmi::kControllerConfig:
        return {0, controllerConfig(port, *request.object.adapter, b)};
    case csmi::kControllerStatus:
        return {0, controllerStatus(port, b)};
    case csmi::kPhyInfo:
        return {0, phyInfo(port, b)};
    default:
        // Only pause and resume reach here: answerCsmi sends both pass-throughs elsewhere and
        // refuses unknown opcodes first.
        return {0, pauseOrResume(port, b, opcode == csmi::kPauseActivity)};
    }
}

} // namespace

bool isCsmiCommandName(const std::string& name) {
    // A listed name counts, or a "CSMI " name whose number formats back to exactly the same text:
    // "CSMI 0x0000001A" counts, "CSMI 0x1A" and "CSMI 26" do not.
    return namedByTableOrNumber(name, kRequests, "CSMI ", unknownName);
}

bool isCsmiOwnRequestName(const std::string& name) {
    for (const Request& r : kRequests) {
        if (name == r.name) {
            // A listed name counts unless it is one of the two pass-throughs; an unlisted name
            // returns false below.
            return r.opcode != csmi::kSspPassThrough && r.opcode != csmi::kSmpPassThrough;
        }
    }
    return false;
}

ControlReply answerCsmi(const ControlRequest& request, RequestRecord& record) {
    ControlReply reply;
    const std::shared_ptr<CsmiPort> port = driverOf<CsmiPort>(*request.object.adapter);
    MiniportBuffer b(request);
    // A missing CSMI port or a buffer shorter than the header fails the whole call with a system
    // error and no output.
    if (!port || b.size() < MiniportBuffer::kHeader) {
        reply.error = ERROR_INVALID_FUNCTION;
        return reply;
    }
    const uint32_t opcode = b.controlCode();
    const Request* known = nullptr;
    for (const Request& r : kRequests) {
        // Every entry is scanned; if an opcode were listed twice, the last match would win.
        known = r.opcode == opcode ? &r : known;
    }
    record.command = known ? known->name : unknownName(opcode);

    csmi::Outcome outcome;
    std::optional<FaultAction> fault;  // of a request the port answers itself
    bool own = false;
    // The signature check comes before the length check, so a short buffer with an unknown code
    // reports kBadControlCode, not kInvalidParameter.
    if (!known || known->signature != signatureOf(b)) {
        outcome.returnCode = csmi::kBadControlCode;
    } else if (b.payloadLength() < known->payload) {
        outcome.returnCode = csmi::kInvalidParameter;
    } else if (opcode == csmi::kSspPassThrough) {
        // A port's SSP buffer names its device by the destination address field.
        outcome = csmi::sspPassThrough(request.object, record.transport, port->domain(), csmi::SspRoute::ByDestination,
                                       b, record);
    } else if (opcode == csmi::kSmpPassThrough) {
        outcome = csmi::smpPassThrough(request.object, record.transport, port->domain(), b, record);
    } else {
        own = true;
        outcome = answerOwn(request, record, *port, b, opcode, fault);
    }
    // A system error drops the buffer; otherwise the return code goes into the header and the
    // buffer is the output.
    if (outcome.systemError != 0) {
        reply.error = outcome.systemError;
        return reply;
    }
    b.setReturnCode(outcome.returnCode);
    // Pass-through output is the buffer as the device left it; own requests go through ownReply
    // with the fault action kept by answerOwn.
    reply.output = own ? ownReply(b, fault, record) : std::move(b.bytes());
    return reply;
}

} // namespace sim
