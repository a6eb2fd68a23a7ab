// An adapter's miniport drivers: a CSMI port with its phys, a SIS controller,
// an NVMe drive, and the devices they reach by address.
#include <algorithm>
#include <iterator>
#include <set>

#include "storage_fields.h"

namespace sim::description {
namespace {

uint8_t readLinkRate(const Value& v) {
    static const std::pair<const char*, uint8_t> rates[] = {
        {"1.5", sas::k1_5Gbps}, {"3", sas::k3Gbps}, {"6", sas::k6Gbps}, {"12", sas::k12Gbps}};
    const std::string text = v.text();
    for (const auto& [name, rate] : rates) {
        if (text == name) {
            return rate;
        }
    }
    v.fail("\"" + text + "\" is not a link rate (\"1.5\", \"3\", \"6\", \"12\")");
}

std::vector<SasPhyDescription> readPhys(const Value& v) {
    std::vector<SasPhyDescription> phys;
    v.array([&](const Value& entry) {
        SasPhyDescription phy;
        phy.id = static_cast<uint8_t>(phys.size());
        entry.object([&](Object& o) {
            o.field("port", phy.port);
            o.optional("linkRate", [&](const Value& f) { phy.linkRate = readLinkRate(f); });
            o.field("attached", phy.attached);
            o.field("virtual", phy.virtualPhy);
        });
        if (phys.size() == CsmiPort::kMaxPhys) {
            entry.fail("more than " + std::to_string(CsmiPort::kMaxPhys) + " phys");
        }
        phys.push_back(std::move(phy));
    });
    return phys;
}

CsmiDescription readCsmi(const Value& v) {
    CsmiDescription csmi;
    v.object([&](Object& o) {
        o.required("driver", [&](const Value& f) {
            f.object([&](Object& d) {
                d.required("name", [&](const Value& x) { csmi.driver.name = readText(x, 80); });
                d.required("description", [&](const Value& x) { csmi.driver.description = readText(x, 80); });
                d.required("revision", [&](const Value& x) { csmi.driver.revision = readNumbers<4>(x); });
            });
        });
        o.required("controller", [&](const Value& f) {
            CsmiController& c = csmi.controller;
            f.object([&](Object& d) {
                d.required("serial", [&](const Value& x) { c.serial = readText(x, 80); });
                d.field("slot", c.slot);
                d.field("bus", c.bus);
                d.field("device", c.device, uint8_t{0}, uint8_t{31});
                d.field("function", c.function, uint8_t{0}, uint8_t{7});
                d.optional("firmware", [&](const Value& x) { c.firmware = readNumbers<4>(x); });
                d.optional("bios", [&](const Value& x) { c.bios = readNumbers<4>(x); });
                d.field("status", c.status, 1u, 4u);
                d.field("failureCode", c.failureCode);
            });
        });
        o.optional("sasAddress", [&](const Value& f) { csmi.address = readHex(f, 16); });
        o.optional("phys", [&](const Value& f) { csmi.phys = readPhys(f); });
        o.optional("claimedPhyCount", [&](const Value& f) { csmi.claimedPhyCount = f.integer<uint8_t>(); });
        o.optional("rawReplies", [&](const Value& f) { csmi.raw = readCsmiRawReplies(f); });
        o.optional("management", [&](const Value& f) {
            CissControllerSettings management;
            f.object([&](Object& m) { readManagementFields(m, management); });
            csmi.management = std::move(management);
        });
    });
    if (csmi.management && !csmi.phys.empty()) {
        v.fail("\"management\" is for a port without phys, whose all-zero address is the controller");
    }
    return csmi;
}

SisDescription readSis(const Value& v) {
    SisDescription sis;
    v.object([&](Object& o) {
        o.required("node", [&](const Value& f) {
            f.object([&](Object& a) {
                a.field("path", sis.settings.node.path);
                a.field("target", sis.settings.node.target);
                a.field("lun", sis.settings.node.lun);
            });
        });
        o.field("reportsNode", sis.settings.reportsNode);
        o.required("nodeIdentity", [&](const Value& f) { sis.nodeIdentity = readIdentity(f); });
        o.optional("management", [&](const Value& f) {
            CissControllerSettings management;
            f.object([&](Object& m) { readManagementFields(m, management); });
            sis.management = std::move(management);
        });
    });
    return sis;
}

NvmeDescription readNvme(const Value& v) {
    NvmeDescription nvme;
    NvmeIdentity& id = nvme.identity;
    NvmeHealth& h = nvme.health;
    v.object([&](Object& o) {
        o.required("vendor", [&](const Value& f) { id.vendor = static_cast<uint16_t>(readHex(f, 4)); });
        o.optional("subsystemVendor", [&](const Value& f) { id.subsystemVendor = static_cast<uint16_t>(readHex(f, 4)); });
        o.required("serial", [&](const Value& f) { id.serial = readText(f, 20); });
        o.required("model", [&](const Value& f) { id.model = readText(f, 40); });
        o.required("firmware", [&](const Value& f) { id.firmware = readText(f, 8); });
        o.optional("ieeeOui", [&](const Value& f) { id.ieeeOui = static_cast<uint32_t>(readHex(f, 6)); });
        o.optional("rawReplies", [&](const Value& f) { readNvmeRawReplies(f, id); });
        // The images the drive accepts and the revision each one runs as.
        o.optional("firmwareImages", [&](const Value& f) {
            f.array([&](const Value& entry) {
                entry.object([&](Object& image) {
                    std::string firmware;
                    image.required("firmware", [&](const Value& x) { firmware = readText(x, 8); });
                    image.required("file", [&](const Value& x) {
                        nvme.images.push_back(FirmwareImage::of(readFileBytes(x), firmware));
                    });
                });
            });
        });
        o.optional("health", [&](const Value& f) {
            f.object([&](Object& x) {
                x.field("criticalWarning", h.criticalWarning);
                x.field("temperatureKelvin", h.temperatureKelvin);
                x.field("availableSpare", h.availableSpare, uint8_t{0}, uint8_t{100});
                x.field("spareThreshold", h.spareThreshold, uint8_t{0}, uint8_t{100});
                x.field("percentageUsed", h.percentageUsed);
                x.field("powerOnHours", h.powerOnHours);
                x.field("powerCycles", h.powerCycles);
                x.field("unsafeShutdowns", h.unsafeShutdowns);
                x.field("mediaErrors", h.mediaErrors);
            });
        });
    });
    return nvme;
}

// What the controller that manages the adapter's devices reports of a disk.
void readManagedReport(Object& o, AddressedDeviceDescription& device) {
    o.optional("report", [&](const Value& f) {
        device.report.emplace();
        readDriveReport(f, *device.report);
    });
}

AddressedDeviceDescription readDevice(const Value& v) {
    using Kind = AddressedDeviceDescription::Kind;
    static const std::pair<const char*, Kind> kinds[] = {
        {"scsiDisk", Kind::ScsiDisk}, {"sataDisk", Kind::SataDisk}, {"expander", Kind::Expander},
        {"tape", Kind::Tape},         {"enclosure", Kind::Enclosure}};
    AddressedDeviceDescription device;
    v.object([&](Object& o) {
        o.required("name", [&](const Value& f) { device.name = f.text(); });
        o.required("address", [&](const Value& f) { device.address = readHex(f, 16); });
        o.required("kind", [&](const Value& f) {
            const std::string kind = f.text();
            const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                             [&](const auto& k) { return kind == k.first; });
            if (found == std::end(kinds)) {
                f.fail("\"" + kind +
                       "\" is not a device kind (\"scsiDisk\", \"sataDisk\", \"expander\", \"tape\", \"enclosure\")");
            }
            device.kind = found->second;
        });
        // Each kind reads its own fields; another kind's is an unknown key.
        switch (device.kind) {
        case Kind::ScsiDisk:
            readDiskSettings(o, device.disk);
            readManagedReport(o, device);
            break;
        case Kind::SataDisk:
            readManagedReport(o, device);
            o.required("ata", [&](const Value& f) { device.ata = readAtaIdentity(f); });
            o.optional("senseFormat", [&](const Value& f) { device.disk.senseFormat = readSenseFormat(f); });
            readFirmwareImages(o, device.disk.images);
            break;
        case Kind::Expander:
            o.required("phys", [&](const Value& f) { device.phys = readPhys(f); });
            o.field("fanout", device.fanout);
            o.optional("rawReplies", [&](const Value& f) { device.smpRaw = readSmpRawReplies(f); });
            o.optional("number", [&](const Value& f) { device.number = f.integer<uint16_t>(0, 63 * 256 - 1); });
            break;
        case Kind::Tape:
            o.required("identity", [&](const Value& f) { device.disk.identity = readIdentity(f); });
            readFirmwareImages(o, device.disk.images);
            break;
        case Kind::Enclosure:
            o.required("identity", [&](const Value& f) { device.disk.identity = readIdentity(f); });
            readFirmwareImages(o, device.disk.images);
            o.optional("ses", [&](const Value& f) { device.enclosure = readEnclosureContents(f); });
            o.optional("rawReplies", [&](const Value& f) { device.disk.raw = readRawReplies(f); });
            break;
        }
    });
    return device;
}

// The numbers expanders are given, which need a controller that lists the
// adapter's devices and may be neither another expander's nor one a
// device's address carries.
class ExpanderNumbers {
public:
    explicit ExpanderNumbers(const MiniportDescription& d) : listed_(d.sis || (d.csmi && d.csmi->phys.empty())) {}

    void check(const Value& entry, const AddressedDeviceDescription& device) {
        if (device.kind != AddressedDeviceDescription::Kind::Expander) {
            const std::optional<uint16_t> carried = domainDeviceNumber(device.address);
            if (carried && given_.count(*carried) != 0) {
                entry.fail("its address carries device number " + std::to_string(*carried) + ", an expander's");
            }
            if (carried) {
                carried_.insert(*carried);
            }
            return;
        }
        if (!device.number) {
            return;
        }
        if (!listed_) {
            entry.fail("has a number, but no controller of the adapter lists its devices");
        }
        if (carried_.count(*device.number) != 0 || !given_.insert(*device.number).second) {
            entry.fail("another device has device number " + std::to_string(*device.number));
        }
    }

private:
    const bool listed_;
    std::set<uint16_t> given_;
    std::set<uint16_t> carried_;
};

} // namespace

void readMiniport(Object& adapter, const std::string& adapterName, MiniportDescription& out) {
    adapter.optional("csmi", [&](const Value& v) { out.csmi = readCsmi(v); });
    adapter.optional("sis", [&](const Value& v) { out.sis = readSis(v); });
    adapter.optional("nvme", [&](const Value& v) { out.nvme = readNvme(v); });
    adapter.optional("devices", [&](const Value& v) {
        std::set<std::string> names{adapterName};
        std::set<uint64_t> addresses;
        ExpanderNumbers numbers(out);
        v.array([&](const Value& entry) {
            AddressedDeviceDescription device = readDevice(entry);
            numbers.check(entry, device);
            const bool managed = (out.csmi && out.csmi->management) || (out.sis && out.sis->management);
            if (device.report && !managed) {
                entry.fail("has a report, but no controller of the adapter answers management commands");
            }
            if (!names.insert(device.name).second) {
                entry.fail("another device or the adapter is named \"" + device.name + "\"");
            }
            if (!addresses.insert(device.address).second) {
                entry.fail("another device has its address");
            }
            out.devices.push_back(std::move(device));
        });
    });
    if (!out.devices.empty() && !out.csmi && !out.sis) {
        adapter.value().fail("has devices but no CSMI port or SIS controller to reach them");
    }
    // Every link leads to a device of the adapter, or to the adapter's port.
    std::set<std::string> known{adapterName};
    for (const AddressedDeviceDescription& d : out.devices) {
        known.insert(d.name);
    }
    auto check = [&](const std::vector<SasPhyDescription>& phys, const std::string& owner) {
        for (const SasPhyDescription& phy : phys) {
            if (!phy.attached.empty() && known.count(phy.attached) == 0) {
                adapter.value().fail("phy " + std::to_string(phy.id) + " of " + owner + " is attached to \"" +
                                     phy.attached + "\", which the adapter does not have");
            }
        }
    };
    if (out.csmi) {
        check(out.csmi->phys, adapterName);
    }
    for (const AddressedDeviceDescription& d : out.devices) {
        check(d.phys, d.name);
    }
}

} // namespace sim::description
