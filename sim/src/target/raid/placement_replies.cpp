// Where the controller's devices sit: a device's place, paths and phys in
// its IDENTIFY PHYSICAL DRIVE reply, and a box's own fields in SENSE BUS
// PARAMETERS.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {
namespace {

using scsi::putAsciiIfGiven;
using scsi::putLittleEndianIfRoom;

constexpr size_t kMaxPaths = 8;

// The present and failed bit maps of paths 0-7 at `maps` and `maps` + 1, and
// each path's connector, box and long name in its field.
void putPaths(const std::map<uint8_t, CissPath>& paths, std::vector<uint8_t>& out, size_t maps, size_t connectors,
              size_t boxes, size_t longNames) {
    uint8_t present = 0;
    uint8_t failed = 0;
    for (const auto& [number, path] : paths) {
        if (number >= kMaxPaths) {
            continue;
        }
        present |= path.lost ? 0 : static_cast<uint8_t>(1u << number);
        failed |= path.failed || path.lost ? static_cast<uint8_t>(1u << number) : 0;
        putAsciiIfGiven(out, connectors + 2 * size_t{number}, path.connector, 2);
        putLittleEndianIfRoom(out, boxes + number, path.box, 1);
        putAsciiIfGiven(out, longNames + 8 * size_t{number}, path.longName, 8);
    }
    putLittleEndianIfRoom(out, maps, present, 1);
    putLittleEndianIfRoom(out, maps + 1, failed, 1);
}

}  // namespace

void CissController::putPlacement(const CissPlacement& placement, std::vector<uint8_t>& identify) const {
    putAsciiIfGiven(identify, 52, placement.expanderProductId, 16);
    putAsciiIfGiven(identify, 112, placement.connector, 2);
    putLittleEndianIfRoom(identify, 114, placement.box, 1);
    putLittleEndianIfRoom(identify, 115, placement.bay, 1);
    putLittleEndianIfRoom(identify, 1220, boxIndexOf(placement), 1);
    putPaths(placement.paths, identify, 1736, 1739, 1755, 1951);
    putLittleEndianIfRoom(identify, 1738, placement.activePath, 1);
    putLittleEndianIfRoom(identify, 194, placement.phys.size(), 2);
    for (size_t i = 0; i < placement.phys.size(); ++i) {
        const CissPhy& phy = placement.phys[i];
        putLittleEndianIfRoom(identify, 196 + i, phy.attachedType, 1);
        putLittleEndianIfRoom(identify, 708 + 2 * i, phy.attachedIndex, 2);
        putLittleEndianIfRoom(identify, 1224 + i, phy.negotiatedRate, 1);
        putLittleEndianIfRoom(identify, 2031 + i, phy.maximumRate, 1);
        putLittleEndianIfRoom(identify, 2287 + i, phy.physicalRate, 1);
    }
    putLittleEndianIfRoom(identify, 1946, placement.portMode, 1);
    for (size_t i = 0; i < placement.connections.size(); ++i) {
        putLittleEndianIfRoom(identify, 1947 + i, placement.connections[i], 1);
    }
    putAsciiIfGiven(identify, 2543, placement.longBoxConnector, 8);
}

uint8_t CissController::boxIndexOf(const CissPlacement& placement) const {
    constexpr uint8_t kFirstBox = 1;
    constexpr uint8_t kNoBox = 0xFF;
    if (placement.boxIndex) {
        return *placement.boxIndex;
    }
    const bool firstBox = std::any_of(settings_.boxes.begin(), settings_.boxes.end(),
                                      [](const CissBox& box) { return box.index == kFirstBox; });
    return firstBox ? kFirstBox : kNoBox;
}

const CissBox* CissController::boxFor(uint16_t selector) const {
    const auto found = std::find_if(settings_.boxes.begin(), settings_.boxes.end(), [&](const CissBox& box) {
        return (box.secondIndex << 8 | box.index) == selector;
    });
    return found != settings_.boxes.end() ? &*found : nullptr;
}

void CissController::putBox(const CissBox& box, std::vector<uint8_t>& reply) {
    putAsciiIfGiven(reply, 8, box.vendor, 8);
    putAsciiIfGiven(reply, 16, box.product, 16);
    putAsciiIfGiven(reply, 32, box.firmware, 4);
    putLittleEndianIfRoom(reply, 36, box.product.empty() ? 0 : 1, 1);
    putLittleEndianIfRoom(reply, 105, box.number, 1);
    putLittleEndianIfRoom(reply, 107, box.faultFlags, 1);
    putLittleEndianIfRoom(reply, 108, box.temperatureFlags, 1);
    putLittleEndianIfRoom(reply, 109, box.validFlags, 1);
    putLittleEndianIfRoom(reply, 128, box.flags, 2);
    putAsciiIfGiven(reply, 214, box.connector, 2);
    putLittleEndianIfRoom(reply, 266, box.bays, 1);
    putLittleEndianIfRoom(reply, 267, static_cast<uint8_t>(std::min<size_t>(box.listed.size(), 0xFF)), 1);
    putAsciiIfGiven(reply, 268, box.serial, 24);
    putLittleEndianIfRoom(reply, 324, static_cast<uint8_t>(std::min<size_t>(box.specials.size(), 0xFF)), 1);
    for (size_t i = 0; i < box.specials.size() && i < 16; ++i) {
        putLittleEndianIfRoom(reply, 325 + i, box.specials[i].type, 1);
        putLittleEndianIfRoom(reply, 341 + 2 * i, box.specials[i].number, 2);
    }
    // The listed devices fill what lies between their start and the paths.
    for (size_t j = 0; j < box.listed.size() && 373 + 2 * j + 2 <= 423; ++j) {
        putLittleEndianIfRoom(reply, 373 + 2 * j, box.listed[j], 2);
    }
    putPaths(box.paths, reply, 423, 426, 442, 1210);
    putLittleEndianIfRoom(reply, 425, box.activePath, 1);
    if (box.pic) {
        putLittleEndianIfRoom(reply, 1190, box.pic->application, 1);
        putLittleEndianIfRoom(reply, 1191, box.pic->bootLoader, 1);
        putLittleEndianIfRoom(reply, 1193, box.pic->inBootLoader ? 1 : 0, 1);
        putAsciiIfGiven(reply, 1194, box.pic->productName, 16);
    }
}

}  // namespace sim
