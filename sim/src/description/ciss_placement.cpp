// Where a RAID controller's devices sit: a physical device's "placement" and
// the controller's "boxes".
#include <set>

#include "storage_fields.h"

namespace sim::description {
namespace {

// Paths by their number (0-7), each once.
std::map<uint8_t, CissPath> readPaths(const Value& v) {
    std::map<uint8_t, CissPath> paths;
    v.array([&](const Value& e) {
        uint8_t number = 0;
        CissPath path;
        e.object([&](Object& o) {
            o.required("number", [&](const Value& f) { number = f.integer<uint8_t>(0, 7); });
            o.optional("connector", [&](const Value& f) { path.connector = readText(f, 2); });
            o.field("box", path.box);
            o.optional("longName", [&](const Value& f) { path.longName = readText(f, 8); });
            o.field("failed", path.failed);
            o.field("lost", path.lost);
        });
        if (!paths.emplace(number, path).second) {
            e.fail("another path has number " + std::to_string(number));
        }
    });
    return paths;
}

CissPhy readPhy(const Value& v) {
    CissPhy phy;
    v.object([&](Object& o) {
        o.field("attachedType", phy.attachedType);
        o.field("attachedIndex", phy.attachedIndex);
        o.field("negotiatedRate", phy.negotiatedRate);
        o.field("maximumRate", phy.maximumRate);
        o.field("physicalRate", phy.physicalRate);
    });
    return phy;
}

CissBox readBox(const Value& v) {
    CissBox box;
    v.object([&](Object& o) {
        o.required("index", [&](const Value& f) { box.index = f.integer<uint8_t>(); });
        o.field("secondIndex", box.secondIndex);
        o.optional("vendor", [&](const Value& f) { box.vendor = readText(f, 8); });
        o.optional("product", [&](const Value& f) { box.product = readText(f, 16); });
        o.optional("firmware", [&](const Value& f) { box.firmware = readText(f, 4); });
        o.field("number", box.number);
        o.field("faultFlags", box.faultFlags);
        o.field("temperatureFlags", box.temperatureFlags);
        o.field("validFlags", box.validFlags);
        o.field("flags", box.flags);
        o.optional("connector", [&](const Value& f) { box.connector = readText(f, 2); });
        o.field("bays", box.bays);
        o.optional("serial", [&](const Value& f) { box.serial = readText(f, 24); });
        o.optional("specials", [&](const Value& f) {
            f.array([&](const Value& e) {
                CissBox::Special special;
                e.object([&](Object& s) {
                    s.required("type", [&](const Value& x) { special.type = x.integer<uint8_t>(); });
                    s.required("number", [&](const Value& x) { special.number = x.integer<uint16_t>(); });
                });
                if (box.specials.size() == 16) {
                    e.fail("a box has at most 16 special entries");
                }
                box.specials.push_back(special);
            });
        });
        o.optional("listed", [&](const Value& f) {
            f.array([&](const Value& e) {
                if (box.listed.size() == 25) {
                    e.fail("a box lists at most 25 devices");
                }
                box.listed.push_back(e.integer<uint16_t>());
            });
        });
        o.optional("paths", [&](const Value& f) { box.paths = readPaths(f); });
        o.field("activePath", box.activePath);
        o.optional("backplanePic", [&](const Value& f) {
            CissBox::BackplanePic pic;
            f.object([&](Object& p) {
                p.field("application", pic.application);
                p.field("bootLoader", pic.bootLoader);
                p.field("inBootLoader", pic.inBootLoader);
                p.optional("productName", [&](const Value& x) { pic.productName = readText(x, 16); });
            });
            box.pic = pic;
        });
    });
    return box;
}

} // namespace

CissPlacement readPlacement(const Value& v) {
    CissPlacement placement;
    v.object([&](Object& o) {
        o.optional("connector", [&](const Value& f) { placement.connector = readText(f, 2); });
        o.field("box", placement.box);
        o.field("bay", placement.bay);
        o.optional("boxIndex", [&](const Value& f) { placement.boxIndex = f.integer<uint8_t>(); });
        o.field("activePath", placement.activePath);
        o.optional("expanderProductId", [&](const Value& f) { placement.expanderProductId = readText(f, 16); });
        o.optional("paths", [&](const Value& f) { placement.paths = readPaths(f); });
        o.optional("phys", [&](const Value& f) {
            f.array([&](const Value& e) { placement.phys.push_back(readPhy(e)); });
        });
        o.field("portMode", placement.portMode);
        o.optional("connections", [&](const Value& f) {
            placement.connections.fill(0xFF);
            size_t count = 0;
            f.array([&](const Value& e) {
                if (count == placement.connections.size()) {
                    e.fail("a drive has at most 4 connectors");
                }
                placement.connections[count++] = e.integer<uint8_t>();
            });
        });
        o.optional("longBoxConnector", [&](const Value& f) { placement.longBoxConnector = readText(f, 8); });
    });
    return placement;
}

std::vector<CissBox> readBoxes(const Value& v) {
    std::vector<CissBox> boxes;
    std::set<uint16_t> selectors;
    v.array([&](const Value& e) {
        CissBox box = readBox(e);
        if (!selectors.insert(static_cast<uint16_t>(box.secondIndex << 8 | box.index)).second) {
            e.fail("another box has index " + std::to_string(box.index) + " and second index " +
                   std::to_string(box.secondIndex));
        }
        boxes.push_back(std::move(box));
    });
    return boxes;
}

} // namespace sim::description
