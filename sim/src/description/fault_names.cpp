/*
 * Checks a storage description's faults against the names and requests the machine actually has.
 * checkFaultNames, given each match's JSON path, refuses unknown objects, transports, commands and
 * targets, and ATA commands that the named command or opcode cannot carry. checkFaultActions runs
 * once every section is read. It refuses channel-library faults on a machine without a management
 * processor. It then uses checkActs to narrow the kinds of request a match reaches, by object,
 * transport, command, ATA command, opcode and target, and demands that the action act on at least
 * one of them. Each refusal throws DescriptionError with the JSON path of the member to blame.
 */
#include "fault_names.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <set>

#include "../objects/miniport_from_description.h"
#include "../objects/object_name.h"
#include "../scsi/operation_names.h"
#include "../transport/aacapi.h"
#include "../transport/ata_pass_through_direct.h"
#include "../transport/bus_rescan.h"
#include "../transport/ciss_pass_through.h"
#include "../transport/command_names.h"
#include "../transport/csmi.h"
#include "../transport/csmi_pass_through.h"
#include "../transport/disk_request.h"
#include "../transport/nvme_mini.h"
#include "../transport/scsi_pass_through_direct.h"
#include "../transport/storage_query.h"
#include "../transport/transport.h"
#include "../transport/vendor_csmi.h"
#include "fault_reach.h"
#include "sim/devnodes.h"
#include "sim/faults.h"
#include "sim/management_processor.h"
#include "sections.h"

namespace sim::description {

// Collects adapter names, target names, CISS physical and logical drive names and miniport device
// names. It adds the PQI controller name when CSMI has no phys, and the SIS node name when SIS is
// present. The set drops names that several parts share.
std::set<std::string> targetNames(const StorageDescription& storage) {
    std::set<std::string> names;
    for (const AdapterDescription& adapter : storage.adapters) {
        names.insert(adapter.name);
        for (const TargetDescription& target : adapter.targets) {
            names.insert(target.name);
        }
        if (adapter.ciss) {
            for (const CissDriveDescription& drive : adapter.ciss->physical) {
                names.insert(drive.name);
            }
            for (const CissLogicalDriveDescription& drive : adapter.ciss->logical) {
                names.insert(drive.target.name);
            }
        }
        const MiniportDescription& miniport = adapter.miniport;
        for (const AddressedDeviceDescription& device : miniport.devices) {
            names.insert(device.name);
        }
        if (miniport.csmi && miniport.csmi->phys.empty()) {
            names.insert(pqiControllerName(adapter.name));
        }
        if (miniport.sis) {
            names.insert(sisNodeName(adapter.name));
        }
    }
    return names;
}

namespace {

// 0x85 is the SCSI opcode of ATA PASS-THROUGH(16).
constexpr uint8_t kAtaPassThrough16 = 0x85;

// An ATA command is carried by ATA PASS-THROUGH(16) and by the ATA
// pass-through requests, whose opcode is the ATA command itself; a fault
// that also names another command or opcode never fires.
void checkAtaCommand(const FaultMatch& match, const std::string& path) {
    if (!match.ataCommand) {
        return;
    }
    // The command passes if it is empty, if it is the name of ATA PASS-THROUGH(16), or if it is an
    // ATA pass-through request name.
    if (!match.command.empty() && match.command != scsi::operationName({kAtaPassThrough16}) &&
        !AtaPassThroughDirect::isCommandName(match.command)) {
        throw DescriptionError(path + "/ataCommand", "\"" + match.command + "\" carries no ATA command");
    }
    // The opcode passes if it is absent, if it is 0x85, or if it equals the ATA command. For
    // example, opcode 0xEC with ataCommand 0xEC passes, while opcode 0x28 with ataCommand 0xEC
    // throws "opcode 0x28 carries no ATA command".
    if (match.opcode && *match.opcode != kAtaPassThrough16 && *match.opcode != *match.ataCommand) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "0x%02X", *match.opcode);
        throw DescriptionError(path + "/ataCommand", std::string("opcode ") + opcode + " carries no ATA command");
    }
}

using Request = RequestKind;

// Every kind of request but those of `out`.
std::set<Request> allBut(std::initializer_list<Request> out) {
    // allBut({}) is every kind in kRequestKinds; each listed kind is erased from that full set.
    std::set<Request> all(std::begin(kRequestKinds), std::end(kRequestKinds));
    for (const Request r : out) {
        all.erase(r);
    }
    return all;
}

// These are the kinds under which a SCSI operation name can be logged; byCommand adds all five for
// any such name.
const std::set<Request> kScsiCommands = {Request::ScsiPassThrough, Request::CsmiSsp, Request::CissPassThrough,
                                         Request::AacapiPassThrough, Request::DeferredCommand};
const std::set<Request> kChannelCalls = {Request::ChannelSetup, Request::ChannelSend, Request::ChannelReceive};

// The kinds of request a transport name goes with.
std::set<Request> byTransport(const std::string& t) {
    // Transports are compared against the names of transport objects or fixed texts, in order. A
    // name matching none of them falls to Query, as a disk request's transport.
    if (t == ScsiPassThroughDirect().name()) {
        return {Request::ScsiPassThrough};
    }
    if (t == AtaPassThroughDirect().name()) {
        return {Request::AtaPassThrough};
    }
    if (t == "CSMISAS" || t == "CSMIALL") {
        return {Request::CsmiSsp, Request::Smp, Request::DriverAnswer};
    }
    if (t == "BRLCSMI") {
        return {Request::DriverAnswer};
    }
    if (t == "BRLCISS") {
        return {Request::CissPassThrough, Request::DriverNoData};
    }
    // The SIS tunnel carries CSMI pass-through, recorded under the AACAPI.
    if (t == "AACAPI") {
        return {Request::AacapiPassThrough, Request::Tunnel, Request::DriverAnswer, Request::CsmiSsp, Request::Smp};
    }
    if (t == "NvmeMini") {
        return {Request::Nvme};
    }
    if (t == StorageQuery().name()) {
        return {Request::Query, Request::NoDataQuery};
    }
    if (t == BusRescan().name()) {
        return {Request::NoDataQuery};
    }
    if (t == kDeferredUpdateTransport) {
        return {Request::DeferredCommand, Request::DeferredReset, Request::DeferredSleep};
    }
    return {Request::Query};  // a disk request's
}

// The kinds of request a command name goes with.
std::set<Request> byCommand(const std::string& c) {
    // One name can satisfy several predicates, so the result is the union of every kind added. An
    // empty result means no request kind is logged under the name, and checkActs refuses that.
    std::set<Request> found;
    const auto add = [&](bool named, std::initializer_list<Request> kinds) {
        if (named) {
            found.insert(kinds);
        }
    };
    if (scsi::isOperationName(c)) {
        found.insert(kScsiCommands.begin(), kScsiCommands.end());
    }
    add(AtaPassThroughDirect::isCommandName(c), {Request::AtaPassThrough});
    add(isNvmeCommandName(c), {Request::Nvme});
    add(csmi::isSmpFunctionName(c), {Request::Smp});
    add(c == kTunnelCommand, {Request::Tunnel});
    // The tunnel command is left out of DriverAnswer because it is counted as Tunnel instead.
    add((isAacapiCommandName(c) && c != kTunnelCommand) || isCsmiOwnRequestName(c) || isVendorCsmiCommandName(c),
        {Request::DriverAnswer});
    // Storage query names split on their ending: those ending " QUERY 1" are NoDataQuery and the
    // rest are Query.
    add(StorageQuery::isCommandName(c) && c.ends_with(" QUERY 1"), {Request::NoDataQuery});
    add(StorageQuery::isCommandName(c) && !c.ends_with(" QUERY 1"), {Request::Query});
    add(isDiskRequestName(c), {Request::Query});
    add(c == BusRescan::kCommand, {Request::NoDataQuery});
    add(isCissDriverCommandName(c), {Request::DriverNoData});
    add(c == kDeferredUpdateSleep, {Request::DeferredSleep});
    add(c == kDeferredUpdateReset, {Request::DeferredReset});
    add(c == "BrlCiSend", {Request::ChannelSend});
    add(c == "BrlCiRecv", {Request::ChannelReceive});
    // BrlCiSend and BrlCiRecv have their own kinds, so only the other channel calls count as
    // ChannelSetup.
    add(isChannelCallName(c) && c != "BrlCiSend" && c != "BrlCiRecv", {Request::ChannelSetup});
    add(isFileCallName(c), {Request::FileCall});
    return found;
}

// Whether the driver of transport `t` answers a request logged as `c` itself.
bool answersItself(const std::string& t, const std::string& c) {
    if (t == "CSMISAS" || t == "CSMIALL") {
        return isCsmiOwnRequestName(c);
    }
    if (t == "BRLCSMI") {
        return isVendorCsmiCommandName(c);
    }
    return t == "AACAPI" && isAacapiCommandName(c) && c != kTunnelCommand;
}

// std::set keeps its elements sorted, which std::set_intersection requires of both inputs.
std::set<Request> common(const std::set<Request>& a, const std::set<Request>& b) {
    std::set<Request> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
    return both;
}

// The kinds of request a match's transport and command go with together.
std::set<Request> byTransportAndCommand(const FaultMatch& m) {
    // The set starts from every kind, so an empty transport and an empty command leave it
    // unrestricted.
    std::set<Request> kinds = allBut({});
    if (!m.transport.empty()) {
        kinds = common(kinds, byTransport(m.transport));
    }
    if (!m.command.empty()) {
        kinds = common(kinds, byCommand(m.command));
    }
    // DriverAnswer survives both intersections whenever both sides name a driver answer. For
    // example, "CSMISAS" with a name that is only a vendor CSMI command keeps it. But that driver
    // does not answer the name itself, so DriverAnswer is dropped here.
    if (!m.transport.empty() && !m.command.empty() && !answersItself(m.transport, m.command)) {
        kinds.erase(Request::DriverAnswer);
    }
    return kinds;
}

// The kinds of request a match may reach: by its object, transport, command,
// target, opcode and ATA command.
std::set<Request> reach(const Machine& machine, const FaultMatch& m) {
    // The object narrows the set first. The channel library allows only channel calls, and a file
    // on a drive allows only FileCall. Any other object allows every kind except the deferred,
    // channel and file kinds. An ATA command then limits the set to the pass-through kinds, and an
    // opcode removes the kinds whose requests carry none.
    std::set<Request> kinds(std::begin(kRequestKinds), std::end(kRequestKinds));
    if (objectKey(m.object) == objectKey(kChannelLibrary)) {
        kinds = common(kinds, kChannelCalls);
    } else if (!m.object.empty() && onDrive(machine, m.object, true)) {
        kinds = common(kinds, {Request::FileCall});
    } else if (!m.object.empty()) {
        kinds = common(kinds, allBut({Request::DeferredCommand, Request::DeferredReset, Request::DeferredSleep,
                                      Request::ChannelSetup, Request::ChannelSend, Request::ChannelReceive,
                                      Request::FileCall}));
    }
    kinds = common(kinds, byTransportAndCommand(m));
    if (m.ataCommand) {
        kinds = common(kinds, {Request::ScsiPassThrough, Request::CsmiSsp, Request::CissPassThrough,
                               Request::AacapiPassThrough, Request::AtaPassThrough});
    }
    if (m.opcode) {
        kinds = common(kinds, allBut({Request::Query, Request::NoDataQuery, Request::DeferredReset,
                                      Request::DeferredSleep, Request::ChannelSetup, Request::ChannelSend,
                                      Request::ChannelReceive, Request::FileCall}));
    }
    return kinds;
}

// The same, by its target too.
std::set<Request> reachWithTarget(const Machine& machine, const FaultMatch& m) {
    std::set<Request> kinds = reach(machine, m);
    if (!m.target.empty()) {
        // A target that names nothing gives an empty set through value_or, so the result is then
        // empty.
        kinds = common(kinds, targetReach(machine.storage, m.target).value_or(std::set<Request>{}));
    }
    return kinds;
}

std::string namesOf(const std::set<Request>& kinds) {
    std::string names;
    for (const Request r : kinds) {
        // The names are joined with ", " in the set's order; an empty set gives "".
        names += (names.empty() ? "" : ", ") + std::string(requestKindName(r));
    }
    return names;
}

bool anyActs(FaultAction::Kind kind, const std::set<Request>& kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [kind](Request r) { return acts(kind, r); });
}

// A fault acts on the requests its match reaches that it can act on, and
// matches no other; one that could act on none of them would never fire.
void checkActs(const Machine& machine, const Fault& fault, const std::string& matchPath) {
    // The action's path is built from the match's path by replacing its last segment. For example,
    // "/storage/faults/3/match" becomes "/storage/faults/3/action/kind".
    const std::string kindPath = matchPath.substr(0, matchPath.rfind('/')) + "/action/kind";
    const std::string kind = actionName(fault.action.kind);
    const FaultMatch& m = fault.match;
    // openError may name only an object; it returns before any reach is worked out.
    if (fault.action.kind == FaultAction::Kind::OpenError) {
        if (!m.transport.empty() || !m.target.empty() || !m.command.empty() || m.opcode || m.ataCommand) {
            throw DescriptionError(kindPath, "\"openError\" hits opens, which go by their object alone");
        }
        return;
    }
    // A command the machine knows, but which byCommand maps to no kind, is refused here with its
    // own message.
    if (!m.command.empty() && byCommand(m.command).empty()) {
        throw DescriptionError(matchPath + "/command", "\"" + m.command +
                                                           "\" is logged only for a request refused before faults are "
                                                           "looked at");
    }
    // A transport and a command that are each valid, but share no kind, are blamed on the command.
    if (!m.transport.empty() && !m.command.empty() && byTransportAndCommand(m).empty()) {
        throw DescriptionError(matchPath + "/command",
                               "no \"" + m.transport + "\" request is logged as \"" + m.command + "\"");
    }
    const std::set<Request> reached = reachWithTarget(machine, m);
    // The fault is accepted as soon as its action can act on one reached kind.
    if (anyActs(fault.action.kind, reached)) {
        return;
    }
    const std::set<Request> byOthers = reach(machine, m);
    // The target is to blame when the match without it reaches something but nothing with it. It
    // is also to blame when the kind acts on something the rest of the match reaches, just not on
    // anything this target gets.
    if (!m.target.empty() && (reached.empty() ? !byOthers.empty() : anyActs(fault.action.kind, byOthers))) {
        // The rest of the match reaches requests, or requests the kind acts
        // on, none of which goes to this target.
        const std::set<Request> toTarget = targetReach(machine.storage, m.target).value_or(std::set<Request>{});
        throw DescriptionError(matchPath + "/target",
                               "\"" + m.target + "\" gets only " + namesOf(toTarget) + "; \"" + kind +
                                   "\" acts on none of them that the rest of the match names");
    }
    const std::string names = namesOf(reached);
    // With nothing reached and the target not to blame, the match as a whole names nothing.
    if (reached.empty()) {
        throw DescriptionError(matchPath, "names no request the machine answers");
    }
    // The message names the command if there is one, otherwise the transport, otherwise the
    // object.
    const std::string what = !m.command.empty() ? m.command : !m.transport.empty() ? m.transport : m.object;
    if (fault.action.kind == FaultAction::Kind::ShortAnswer) {
        throw DescriptionError(kindPath, "\"shortAnswer\" has nothing to cut: \"" + what + "\" moves no data (" + names + ")");
    }
    throw DescriptionError(kindPath, "\"" + kind + "\" cannot act on what the match names (" + names + ")");
}

} // namespace

// Device-node interface paths are collected as object keys so that a fault may name them as
// objects. The loop runs to the shorter of faults and matchPaths, pairing them by index.
void checkFaultNames(const Machine& machine, const ObjectNames& objects, const std::vector<std::string>& matchPaths) {
    const StorageDescription& storage = machine.storage;
    std::set<std::string> interfaces;
    if (storage.devNodes) {
        for (const DeviceInterface& i : storage.devNodes->interfaces()) {
            interfaces.insert(objectKey(i.path));
        }
    }
    for (size_t i = 0; i < storage.faults.size() && i < matchPaths.size(); ++i) {
        const FaultMatch& match = storage.faults[i].match;
        const std::string& path = matchPaths[i];
        // The channel library of a management processor is taken as the
        // machine's: its section is read after the storage.
        if (!match.object.empty() && !objects.has(match.object) && interfaces.count(objectKey(match.object)) == 0 &&
            objectKey(match.object) != objectKey(kChannelLibrary) && !onDrive(machine, match.object, true)) {
            throw DescriptionError(path + "/object", "\"" + match.object + "\" is no device object of the machine");
        }
        if (!match.transport.empty() && !isFaultTransport(match.transport)) {
            throw DescriptionError(path + "/transport", "\"" + match.transport + "\" is no transport of the machine");
        }
        if (!match.command.empty() && !isCommandName(match.command) && !isChannelCallName(match.command) &&
            !isFileCallName(match.command)) {
            throw DescriptionError(path + "/command", "\"" + match.command + "\" is no command the machine answers");
        }
        checkAtaCommand(match, path);
        // targetReach returns nullopt only when the text is neither a known name nor a well-formed
        // CISS address on a matching adapter.
        if (!match.target.empty() && !targetReach(storage, match.target)) {
            throw DescriptionError(path + "/target",
                                   "\"" + match.target + "\" names no target of the machine, nor its address");
        }
    }
}

// Paths here are built as "/storage/faults/<i>/match" instead of being passed in. The two channel
// checks run before checkActs so that such faults get the management-processor message.
void checkFaultActions(const Machine& machine) {
    const std::vector<Fault>& faults = machine.storage.faults;
    for (size_t i = 0; i < faults.size(); ++i) {
        const FaultMatch& match = faults[i].match;
        const std::string path = "/storage/faults/" + std::to_string(i) + "/match";
        if (!machine.managementProcessor && objectKey(match.object) == objectKey(kChannelLibrary)) {
            throw DescriptionError(path + "/object",
                                   "\"" + match.object + "\" is the channel library of a management processor, "
                                   "which the machine does not have");
        }
        if (!machine.managementProcessor && isChannelCallName(match.command)) {
            throw DescriptionError(path + "/command",
                                   "\"" + match.command + "\" is a call of a management processor's channel "
                                   "library, which the machine does not have");
        }
        checkActs(machine, faults[i], path);
    }
}

} // namespace sim::description
