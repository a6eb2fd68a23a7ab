// An adapter's RAID controller ("ciss"), its logical drives shown as disks,
// and the ATA identity its SATA drives and the plain ATA disks share.
#include <algorithm>
#include <iterator>
#include <set>

#include "storage_fields.h"

namespace sim::description {
namespace {

// A device number from 0 to 16127, once per controller.
uint16_t readNumber(const Value& v, std::set<uint16_t>& seen) {
    const auto number = v.integer<uint16_t>(0, 63 * 256 - 1);
    if (!seen.insert(number).second) {
        v.fail("another drive has number " + std::to_string(number));
    }
    return number;
}

// What a device's PASS-THROUGH SPECIAL INQUIRY adds.
CissSpecialInquiry readSpecialInquiry(const Value& v) {
    using Mode = CissSpecialInquiry::RecoveryMode;
    static const std::pair<const char*, Mode> modes[] = {
        {"unsupported", Mode::Unsupported}, {"disabled", Mode::Disabled}, {"enabled", Mode::Enabled}};
    CissSpecialInquiry special;
    v.object([&](Object& o) {
        o.optional("recoveryMode", [&](const Value& f) {
            const std::string mode = f.text();
            const auto* found = std::find_if(std::begin(modes), std::end(modes),
                                             [&](const auto& m) { return mode == m.first; });
            if (found == std::end(modes)) {
                f.fail("\"" + mode + "\" is not a recovery mode (\"unsupported\", \"disabled\", \"enabled\")");
            }
            special.recoveryMode = found->second;
        });
        o.optional("deviceType", [&](const Value& f) { special.deviceType = f.integer<uint8_t>(); });
        o.optional("makerIdentity", [&](const Value& f) {
            f.object([&](Object& m) {
                m.optional("vendor", [&](const Value& t) { special.makerVendor = readText(t, 8); });
                m.optional("product", [&](const Value& t) { special.makerProduct = readText(t, 16); });
                m.optional("revision", [&](const Value& t) { special.makerRevision = readText(t, 4); });
            });
        });
    });
    return special;
}

// What an enclosure processor's activation restart does; only one that
// takes firmware restarts.
void readRestart(const Value& v, CissDriveDescription& drive) {
    if (drive.disk.images.empty()) {
        v.fail("only an enclosure with firmwareImages restarts");
    }
    v.object([&](Object& o) {
        o.field("absentMilliseconds", drive.restart.absentMilliseconds);
        o.optional("number", [&](const Value& f) { drive.restartNumber = f.integer<uint16_t>(0, 63 * 256 - 1); });
        o.optional("naa", [&](const Value& f) { drive.restart.naa = readNaa(f); });
    });
}

CissDriveDescription readPhysical(const Value& v, std::set<uint16_t>& numbers) {
    using Kind = CissDriveDescription::Kind;
    static const std::pair<const char*, Kind> kinds[] = {
        {"scsiDisk", Kind::ScsiDisk},   {"sataDisk", Kind::SataDisk},
        {"tape", Kind::Tape},           {"expander", Kind::Expander},
        {"enclosure", Kind::Enclosure}, {"externalController", Kind::ExternalController},
        {"other", Kind::Other}};
    CissDriveDescription drive;
    v.object([&](Object& o) {
        o.required("name", [&](const Value& f) { drive.name = f.text(); });
        o.required("number", [&](const Value& f) { drive.number = readNumber(f, numbers); });
        o.required("kind", [&](const Value& f) {
            const std::string kind = f.text();
            const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                             [&](const auto& k) { return kind == k.first; });
            if (found == std::end(kinds)) {
                f.fail("\"" + kind +
                       "\" is not a device kind (\"scsiDisk\", \"sataDisk\", \"tape\", \"expander\", "
                       "\"enclosure\", \"externalController\", \"other\")");
            }
            drive.kind = found->second;
        });
        o.field("unit", drive.unit, uint8_t{0}, uint8_t{63});
        o.optional("placement", [&](const Value& f) { drive.placement = readPlacement(f); });
        o.optional("specialInquiry", [&](const Value& f) { drive.specialInquiry = readSpecialInquiry(f); });
        o.optional("report", [&](const Value& f) { readDriveReport(f, drive.report); });
        o.optional("sanitize", [&](const Value& f) { readDriveSanitize(f, drive.report); });
        if (drive.kind == Kind::ScsiDisk || drive.kind == Kind::SataDisk) {
            o.field("notForRaid", drive.notForRaid);
        }
        switch (drive.kind) {
        case Kind::ScsiDisk:
            readDiskSettings(o, drive.disk);
            break;
        case Kind::SataDisk:
            o.required("ata", [&](const Value& f) { drive.ata = readAtaIdentity(f); });
            o.optional("senseFormat", [&](const Value& f) { drive.disk.senseFormat = readSenseFormat(f); });
            readFirmwareImages(o, drive.disk.images);
            break;
        case Kind::Tape:
            o.required("identity", [&](const Value& f) { drive.disk.identity = readIdentity(f); });
            readFirmwareImages(o, drive.disk.images);
            break;
        case Kind::Enclosure:
            o.required("identity", [&](const Value& f) { drive.disk.identity = readIdentity(f); });
            readFirmwareImages(o, drive.disk.images);
            o.optional("ses", [&](const Value& f) { drive.enclosure = readEnclosureContents(f); });
            o.optional("restart", [&](const Value& f) { readRestart(f, drive); });
            o.optional("rawReplies", [&](const Value& f) { drive.disk.raw = readRawReplies(f); });
            break;
        case Kind::ExternalController:
            o.required("identity", [&](const Value& f) { drive.disk.identity = readIdentity(f); });
            o.optional("identifiers", [&](const Value& f) { drive.disk.designators = readIdentifiers(f); });
            o.optional("rawReplies", [&](const Value& f) { drive.disk.raw = readRawReplies(f); });
            break;
        case Kind::Other:
            o.required("deviceType", [&](const Value& f) { drive.deviceType = f.integer<uint8_t>(); });
            [[fallthrough]];
        default:
            o.required("identity", [&](const Value& f) { drive.disk.identity = readIdentity(f); });
            break;
        }
    });
    return drive;
}

// With an address, the drive is also a disk on the adapter, read as a
// target's Windows side is.
CissLogicalDriveDescription readLogical(const Value& v, std::set<uint16_t>& numbers, ObjectNames& names,
                                        std::set<ScsiAddress>& addresses) {
    CissLogicalDriveDescription drive;
    TargetDescription& target = drive.target;
    v.object([&](Object& o) {
        o.required("name", [&](const Value& f) { target.name = f.text(); });
        o.required("number", [&](const Value& f) { drive.number = readNumber(f, numbers); });
        o.required("identifier", [&](const Value& f) { drive.identifier = readHexBytes16(f); });
        o.field("external", drive.external);
        if (drive.external) {
            o.field("boxIndex", drive.boxIndex);
        }
        readLogicalDriveFields(o, drive);
        readDiskSettings(o, target.disk);
        drive.shown = o.optional("address", [&](const Value& f) {
            target.address = readAddress(f);
            if (!addresses.insert(target.address).second) {
                f.fail("another logical drive has this address");
            }
        });
        if (!drive.shown) {
            o.optional("objects", [&](const Value& f) { f.fail("a logical drive needs an address for objects"); });
            return;
        }
        o.optional("objects", [&](const Value& f) { target.objects = names.read(f); });
        readWindowsDisk(o, target);
    });
    return drive;
}

} // namespace

ata::Identity readAtaIdentity(const Value& v) {
    ata::Identity id;
    v.object([&](Object& o) {
        o.required("model", [&](const Value& f) { id.model = readText(f, 40); });
        o.required("serial", [&](const Value& f) { id.serial = readText(f, 20); });
        o.required("firmware", [&](const Value& f) { id.firmware = readText(f, 8); });
        o.optional("sectors", [&](const Value& f) { id.sectors = f.integer<uint64_t>(1, (uint64_t{1} << 48) - 1); });
        o.optional("worldWideName", [&](const Value& f) { id.worldWideName = readHex(f, 16); });
        o.field("solidState", id.solidState);
        o.field("activationMilliseconds", id.activationMilliseconds);
        o.optional("wearLog", [&](const Value& f) { id.wearLog = readWearLog(f, false); });
        readAtaLogFields(o, id);
        o.optional("rawReplies", [&](const Value& f) { readAtaRawReplies(f, id); });
    });
    return id;
}

std::set<ScsiAddress> logicalDriveAddresses(const std::optional<CissDescription>& ciss) {
    std::set<ScsiAddress> addresses;
    if (!ciss) {
        return addresses;
    }
    for (const CissLogicalDriveDescription& drive : ciss->logical) {
        if (drive.shown) {
            addresses.insert(drive.target.address);
        }
    }
    return addresses;
}

void readManagementFields(Object& o, CissControllerSettings& s) {
    o.required("firmware", [&](const Value& f) { s.firmware = readText(f, 4); });
    o.optional("pendingFirmware", [&](const Value& f) { s.pendingFirmware = readText(f, 4); });
    o.field("slot", s.slot);
    o.optional("identifySize", [&](const Value& f) { s.identifySize = f.integer<uint32_t>(); });
    o.optional("raidFeaturePage", [&](const Value& f) {
        CissControllerSettings::RaidFeaturePage page;
        f.object([&](Object& p) {
            p.optional("raid5", [&](const Value& x) { page.raid5 = x.boolean(); });
            p.optional("tripleMirror", [&](const Value& x) { page.tripleMirror = x.boolean(); });
        });
        s.raidFeaturePage = page;
    });
    readInformationReadFields(o, s);
    readIdentifyDetailsFields(o, s);
    readFlagRepliesFields(o, s);
    readSettingsRepliesFields(o, s);
    readCacheRepliesFields(o, s);
    readSensorFields(o, s);
}

void readCiss(Object& adapter, ObjectNames& names, std::optional<CissDescription>& out) {
    adapter.optional("ciss", [&](const Value& v) {
        CissDescription ciss;
        CissControllerSettings& s = ciss.settings;
        v.object([&](Object& o) {
            readManagementFields(o, s);
            o.optional("rawReplies", [&](const Value& f) { readControllerRawReplies(f, s); });
            o.optional("serial", [&](const Value& f) { s.serial = readText(f, 80); });
            o.field("bus", s.bus);
            o.field("device", s.device, uint8_t{0}, uint8_t{31});
            o.field("function", s.function, uint8_t{0}, uint8_t{7});
            o.optional("segment", [&](const Value& f) { s.segment = f.integer<uint16_t>(); });
            o.required("driver", [&](const Value& f) {
                f.object([&](Object& d) {
                    d.required("name", [&](const Value& x) { s.driverName = readText(x, 80); });
                    d.required("description", [&](const Value& x) { s.driverDescription = readText(x, 80); });
                    d.required("revision", [&](const Value& x) { s.driverRevision = readNumbers<4>(x); });
                });
            });
            o.field("status", s.status, 1u, 4u);
            o.field("failureCode", s.failureCode);
            o.optional("claimedListLength", [&](const Value& f) { s.claimedListLength = f.integer<uint32_t>(); });
            o.optional("boxes", [&](const Value& f) { s.boxes = readBoxes(f); });
            o.optional("boxCount", [&](const Value& f) { s.boxCount = f.integer<uint8_t>(); });
            o.optional("busParametersSize", [&](const Value& f) { s.busParametersSize = f.integer<uint32_t>(); });
            o.field("maxPhysicalDrives", s.maxPhysicalDrives, uint16_t{1}, uint16_t{16384});
            o.optional("mapOffset", [&](const Value& f) { s.mapOffset = f.integer<uint16_t>(); });
            o.optional("nvrams", [&](const Value& f) {
                std::set<uint8_t> ids;
                f.array([&](const Value& e) {
                    CissNvram nvram;
                    e.object([&](Object& n) {
                        n.required("id", [&](const Value& x) { nvram.id = x.integer<uint8_t>(); });
                        n.optional("writeProtected", [&](const Value& x) { nvram.writeProtected = x.boolean(); });
                    });
                    if (!ids.insert(nvram.id).second) {
                        e.fail("an I2C id described twice");
                    }
                    s.nvrams.push_back(nvram);
                });
            });
            o.optional("bootStrap", [&](const Value& f) {
                f.object([&](Object& b) {
                    b.required("offset", [&](const Value& x) {
                        s.bootStrapOffset = x.integer<uint16_t>(0, uint16_t{CissController::kBootStrapSize - 1});
                    });
                    b.required("bytes", [&](const Value& x) {
                        s.bootStrap = readHexBytes(x, CissController::kBootStrapSize);
                    });
                });
                if (s.bootStrapOffset + s.bootStrap.size() > CissController::kBootStrapSize) {
                    f.fail("reaches past the 2048-byte boot-strap area");
                }
            });
            o.field("maxLogicalDrives", s.maxLogicalDrives, uint16_t{1}, uint16_t{1024});
            std::set<uint16_t> physicalNumbers;
            o.optional("physical", [&](const Value& f) {
                f.array([&](const Value& e) { ciss.physical.push_back(readPhysical(e, physicalNumbers)); });
                for (const CissDriveDescription& drive : ciss.physical) {
                    if (drive.restartNumber && *drive.restartNumber != drive.number &&
                        physicalNumbers.count(*drive.restartNumber) != 0) {
                        f.fail(drive.name + " restarts under the number " + std::to_string(*drive.restartNumber) +
                               ", which another device has");
                    }
                }
            });
            std::set<uint16_t> logicalNumbers;
            std::set<ScsiAddress> addresses;
            o.optional("logical", [&](const Value& f) {
                f.array([&](const Value& e) {
                    ciss.logical.push_back(readLogical(e, logicalNumbers, names, addresses));
                    if (ciss.logical.back().number >= s.maxLogicalDrives) {
                        e.fail("a logical drive number the controller does not support (maxLogicalDrives)");
                    }
                });
            });
        });
        out = std::move(ciss);
    });
}

} // namespace sim::description
