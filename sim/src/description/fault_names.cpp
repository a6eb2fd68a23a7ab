#include "fault_names.h"

#include <cstdio>
#include <set>

#include "../objects/miniport_from_description.h"
#include "../objects/object_name.h"
#include "../scsi/operation_names.h"
#include "../transport/ata_pass_through_direct.h"
#include "../transport/bus_rescan.h"
#include "../transport/ciss_pass_through.h"
#include "../transport/command_names.h"
#include "../transport/storage_query.h"
#include "../transport/transport.h"
#include "sim/devnodes.h"
#include "sim/faults.h"
#include "sim/management_processor.h"
#include "sections.h"

namespace sim::description {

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

bool isAdapter(const StorageDescription& storage, const std::string& name) {
    for (const AdapterDescription& adapter : storage.adapters) {
        if (adapter.name == name) {
            return true;
        }
    }
    return false;
}

constexpr uint8_t kAtaPassThrough16 = 0x85;

// An ATA command is carried by ATA PASS-THROUGH(16) and by the ATA
// pass-through requests, whose opcode is the ATA command itself; a fault
// that also names another command or opcode never fires.
void checkAtaCommand(const FaultMatch& match, const std::string& path) {
    if (!match.ataCommand) {
        return;
    }
    if (!match.command.empty() && match.command != scsi::operationName({kAtaPassThrough16}) &&
        !AtaPassThroughDirect::isCommandName(match.command)) {
        throw DescriptionError(path + "/ataCommand", "\"" + match.command + "\" carries no ATA command");
    }
    if (match.opcode && *match.opcode != kAtaPassThrough16 && *match.opcode != *match.ataCommand) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "0x%02X", *match.opcode);
        throw DescriptionError(path + "/ataCommand", std::string("opcode ") + opcode + " carries no ATA command");
    }
}

// Requests that never move data: the driver's own rescans and malformed
// requests, the deferred-update engine's steps that are no command, the
// channel calls but send and receive, and the queries whether a property
// exists.
bool movesNoData(const FaultMatch& match) {
    const std::string& c = match.command;
    return match.transport == BusRescan().name() || c == BusRescan::kCommand || isCissDriverCommandName(c) ||
           c == kDeferredUpdateSleep || c == kDeferredUpdateReset || c == "BrlCiInitialize" || c == "BrlCiCreate" ||
           c == "BrlCiClose" || (StorageQuery::isCommandName(c) && c.ends_with(" QUERY 1"));
}

// A short answer cuts the data a request moves; on one that moves none it
// would never cut anything.
void checkShortAnswer(const Fault& fault, const std::string& matchPath) {
    if (fault.action.kind != FaultAction::Kind::ShortAnswer || !movesNoData(fault.match)) {
        return;
    }
    const std::string what = fault.match.command.empty() ? fault.match.transport : fault.match.command;
    throw DescriptionError(matchPath.substr(0, matchPath.rfind('/')) + "/action/kind",
                           "\"shortAnswer\" has nothing to cut: \"" + what + "\" moves no data");
}

} // namespace

void checkFaultNames(const Machine& machine, const ObjectNames& objects, const std::vector<std::string>& matchPaths) {
    const StorageDescription& storage = machine.storage;
    std::set<std::string> interfaces;
    if (storage.devNodes) {
        for (const DeviceInterface& i : storage.devNodes->interfaces()) {
            interfaces.insert(objectKey(i.path));
        }
    }
    const std::set<std::string> targets = targetNames(storage);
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
        if (!match.target.empty() && targets.count(match.target) == 0) {
            // An address reads "adapter/…" on a described adapter.
            const size_t slash = match.target.find('/');
            if (slash == std::string::npos || slash + 1 == match.target.size() ||
                !isAdapter(storage, match.target.substr(0, slash))) {
                throw DescriptionError(path + "/target",
                                       "\"" + match.target + "\" names no target of the machine, nor its address");
            }
        }
        checkShortAnswer(storage.faults[i], path);
    }
}

void checkChannelFaults(const Machine& machine) {
    if (machine.managementProcessor) {
        return;
    }
    const std::vector<Fault>& faults = machine.storage.faults;
    for (size_t i = 0; i < faults.size(); ++i) {
        const FaultMatch& match = faults[i].match;
        const std::string path = "/storage/faults/" + std::to_string(i) + "/match";
        if (objectKey(match.object) == objectKey(kChannelLibrary)) {
            throw DescriptionError(path + "/object",
                                   "\"" + match.object + "\" is the channel library of a management processor, "
                                   "which the machine does not have");
        }
        if (isChannelCallName(match.command)) {
            throw DescriptionError(path + "/command",
                                   "\"" + match.command + "\" is a call of a management processor's channel "
                                   "library, which the machine does not have");
        }
    }
}

} // namespace sim::description
