// A CISS logical drive's progress and state as its status, surface status
// and erase progress replies report them: fields of its "configuration".
#include "storage_fields.h"

namespace sim::description {

namespace {

// Pairs of device numbers keyed by the description's names, each number
// 0..16383 (`second` up to `secondMax`).
template <class Second>
std::vector<std::pair<uint16_t, Second>> readPairs(const Value& v, const char* first, const char* second,
                                                   Second secondMax) {
    std::vector<std::pair<uint16_t, Second>> pairs;
    v.array([&](const Value& e) {
        std::pair<uint16_t, Second> pair{};
        e.object([&](Object& o) {
            o.required(first, [&](const Value& f) { pair.first = f.integer<uint16_t>(0, 16383); });
            o.required(second, [&](const Value& f) { pair.second = f.integer<Second>(0, secondMax); });
        });
        pairs.push_back(pair);
    });
    return pairs;
}

}  // namespace

void readLogicalDriveProgress(Object& l, CissLogicalDriveLayout& layout) {
    l.field("missingDrives", layout.missingDrives);
    l.field("blocksLeft", layout.blocksLeft);
    l.optional("rebuildDrives", [&](const Value& f) { layout.rebuildDrives = readDriveNumbers(f); });
    l.field("spareStatus", layout.spareStatus);
    l.field("mediaExchangeReady", layout.mediaExchangeReady);
    l.field("expandFailed", layout.expandFailed);
    l.optional("replacedDrives", [&](const Value& f) {
        layout.replacedDrives = readPairs<uint16_t>(f, "spare", "replaced", 16383);
    });
    l.optional("rebuildingDrive", [&](const Value& f) { layout.rebuildingDrive = f.integer<uint16_t>(0, 16383); });
    l.optional("rebuildMarks", [&](const Value& f) {
        layout.rebuildMarks = readPairs<uint8_t>(f, "drive", "mark", 255);
    });
    l.field("encryption", layout.encryption, uint8_t{0}, uint8_t{63});
    l.field("pathFailure", layout.pathFailure);
    l.field("statusValidLength", layout.statusValidLength);
    l.field("dataKeys", layout.dataKeys, uint8_t{0}, uint8_t{31});
    l.field("surfaceStatus", layout.surfaceStatus);
    l.field("surfacePassTime", layout.surfacePassTime);
    l.field("surfacePassCount", layout.surfacePassCount);
    l.field("surfaceBlocksReassigned", layout.surfaceBlocksReassigned);
    l.field("parityPercent", layout.parityPercent, uint8_t{0}, uint8_t{100});
    l.optional("eraseState", [&](const Value& f) { layout.eraseState = f.integer<uint16_t>(); });
}

}  // namespace sim::description
