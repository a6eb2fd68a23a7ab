// A controller's "settings": what SENSE CONTROLLER PARAMETERS, SENSE
// SUBSYSTEM INFORMATION and SENSE SURFACE STATUS report, the identify bits
// that qualify them, and the supercapacitor mark of the cache configuration.
#include "storage_fields.h"

namespace sim::description {
namespace {

// A port: its mode byte alone (0 RAID, 1 HBA, 2 mixed, 255 none, or
// another value a controller may report), or an object of its record,
// names and pending mode.
CissPort readPort(const Value& v) {
    // A bare number is the whole port: only its mode is set, through CissPort's byte constructor.
    // For example, 1 gives a port whose mode is 1 with everything else at its default.
    if (!v.isObject()) {
        return CissPort(v.integer<uint8_t>());
    }
    // In the object form, members that are left out keep the values CissPort was constructed with.
    CissPort port;
    v.object([&](Object& o) {
        o.field("mode", port.mode);
        // Text and hex members are bounded in length by readText and readHex, for example a name
        // of at most 2 characters.
        o.optional("name", [&](const Value& f) { port.name = readText(f, 2); });
        o.optional("longName", [&](const Value& f) { port.longName = readText(f, 8); });
        o.optional("sasAddress", [&](const Value& f) { port.sasAddress = readHex(f, 16); });
        o.optional("connection", [&](const Value& f) { port.connection = f.integer<uint8_t>(); });
        o.field("supportedModes", port.supportedModes);
        o.field("rateLimit", port.rateLimit);
        o.optional("pendingMode", [&](const Value& f) { port.pendingMode = f.integer<uint8_t>(); });
    });
    return port;
}

std::vector<CissPort> readPorts(const Value& v) {
    std::vector<CissPort> ports;
    v.array([&](const Value& e) { ports.push_back(readPort(e)); });
    // The count is checked only after the whole array has been read, so an array with a 256th port
    // fails as a whole rather than at that element.
    if (ports.size() > 255) {
        v.fail("more than 255 ports");
    }
    return ports;
}

std::vector<CissManagedCable> readManagedCables(const Value& v) {
    std::vector<CissManagedCable> cables;
    v.array([&](const Value& e) {
        // A cable is filled member by member, and optional texts that are left out keep their
        // defaults.
        CissManagedCable cable;
        e.object([&](Object& o) {
            o.field("connected", cable.connected);
            o.field("foreign", cable.foreign);
            o.field("linkFaults", cable.linkFaults);
            o.field("firmwareError", cable.firmwareError);
            o.field("firmwareDisabled", cable.firmwareDisabled);
            o.optional("partNumber", [&](const Value& f) { cable.partNumber = readText(f, 16); });
            o.optional("revision", [&](const Value& f) { cable.revision = readText(f, 2); });
            o.optional("serial", [&](const Value& f) { cable.serial = readText(f, 16); });
            o.field("length", cable.length);
        });
        cables.push_back(cable);
    });
    // At most 8 cables are allowed, checked once the whole array has been read.
    if (cables.size() > 8) {
        v.fail("more than 8 managed cables");
    }
    return cables;
}

// Reads the identify bits that qualify the other replies. Like the three readers below, it reads
// from the one flat "settings" object.
void readIdentifyBits(Object& o, CissControllerSettings::SettingsReplies& s) {
    o.field("alternateSurfaceDelay", s.alternateSurfaceDelay);
    o.field("driveWriteCacheNotReported", s.driveWriteCacheNotReported);
    o.field("raid1WriteBufferingSupported", s.raid1WriteBufferingSupported);
    o.field("raid1WriteBufferingConfigurable", s.raid1WriteBufferingConfigurable);
    o.field("predictiveSpareRebuildSupported", s.predictiveSpareRebuildSupported);
}

// These members feed the SENSE CONTROLLER PARAMETERS reply. The two boot volumes are optional and
// go through readHexBytes16.
void readParameters(Object& o, CissControllerSettings::SettingsReplies& s) {
    o.field("inconsistencyRepair", s.inconsistencyRepair);
    o.field("degradedPerformance", s.degradedPerformance);
    o.field("inconsistencyEvents", s.inconsistencyEvents);
    o.field("raid1WriteBuffering", s.raid1WriteBuffering);
    o.field("requestCoalescing", s.requestCoalescing);
    o.field("queueDepth", s.queueDepth);
    o.field("elevatorSortDisabled", s.elevatorSortDisabled);
    o.field("rebuildPriority", s.rebuildPriority);
    o.field("expandPriority", s.expandPriority);
    o.field("postPromptTimeout", s.postPromptTimeout);
    o.field("driveWriteCache", s.driveWriteCache);
    o.field("failSmartDrives", s.failSmartDrives);
    o.field("predictiveSpareRebuild", s.predictiveSpareRebuild);
    o.optional("primaryBootVolume", [&](const Value& f) { s.primaryBootVolume = readHexBytes16(f); });
    o.optional("secondaryBootVolume", [&](const Value& f) { s.secondaryBootVolume = readHexBytes16(f); });
    o.field("manualRebuild", s.manualRebuild);
    o.field("rightPhys", s.rightPhys);
    o.field("notifyDriver", s.notifyDriver);
    o.field("latencyScheduler", s.latencyScheduler);
    o.field("dataCacheErrorHandling", s.dataCacheErrorHandling);
    o.field("instructionCacheErrorHandling", s.instructionCacheErrorHandling);
}

// These members feed the SENSE SUBSYSTEM INFORMATION reply. Texts are bounded by readText's length
// argument, for example hostSerial at 32, and ports and cables use the readers above.
void readSubsystemInformation(Object& o, CissControllerSettings::SettingsReplies& s) {
    o.optional("hostSerial", [&](const Value& f) { s.hostSerial = readText(f, 32); });
    o.optional("worldWideName", [&](const Value& f) { s.worldWideName = readHex(f, 16); });
    o.optional("cacheSerial", [&](const Value& f) { s.cacheSerial = readText(f, 32); });
    o.optional("internalPorts", [&](const Value& f) { s.internalPorts = readPorts(f); });
    o.optional("externalPorts", [&](const Value& f) { s.externalPorts = readPorts(f); });
    o.optional("managedCables", [&](const Value& f) { s.managedCables = readManagedCables(f); });
    o.field("controllerTemperature", s.controllerTemperature);
    o.field("cacheTemperature", s.cacheTemperature);
    o.field("supercapTemperature", s.supercapTemperature);
    o.optional("hbaFirmware", [&](const Value& f) { s.hbaFirmware = readText(f, 16); });
    o.optional("hbaOptionRom", [&](const Value& f) { s.hbaOptionRom = readText(f, 16); });
    o.field("powerMilliwatts", s.powerMilliwatts);
    o.optional("driverVersion", [&](const Value& f) { s.driverVersion = readText(f, 32); });
    // The bounds keep the size between 2048 and 0xFFFF (65535).
    o.field("subsystemInformationSize", s.subsystemInformationSize, 2048u, 0xFFFFu);
}

// These members feed the SENSE SURFACE STATUS reply, along with the supercapacitor mark of the
// cache configuration.
void readSurfaceStatus(Object& o, CissControllerSettings::SettingsReplies& s) {
    o.field("surfaceDelay", s.surfaceDelay);
    // If this member is given, both maximum and current are required.
    o.optional("parallelSurfaceScans", [&](const Value& f) {
        CissControllerSettings::SettingsReplies::ParallelSurfaceScans scans;
        f.object([&](Object& p) {
            p.required("maximum", [&](const Value& x) { scans.maximum = x.integer<uint8_t>(); });
            p.required("current", [&](const Value& x) { scans.current = x.integer<uint8_t>(); });
        });
        // The pair is assigned as a whole once its object has been read.
        s.parallelSurfaceScans = scans;
    });
    o.field("supercapacitor", s.supercapacitor);
}

} // namespace

// Reads the optional "settings" member, a single object whose members are split among four readers
// by the reply they feed, all writing into s.settingsReplies. If the member is absent,
// settingsReplies is left untouched.
void readSettingsRepliesFields(Object& o, CissControllerSettings& s) {
    o.optional("settings", [&](const Value& f) {
        f.object([&](Object& r) {
            readIdentifyBits(r, s.settingsReplies);
            readParameters(r, s.settingsReplies);
            readSubsystemInformation(r, s.settingsReplies);
            readSurfaceStatus(r, s.settingsReplies);
        });
    });
}

} // namespace sim::description
