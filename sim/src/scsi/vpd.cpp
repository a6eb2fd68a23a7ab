// The VPD pages every logical unit has: supported pages, unit serial number
// and device identification.
#include <algorithm>

#include "bytes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

// A page: its four-byte header, then the body; the page length is set last.
std::vector<uint8_t> page(uint8_t deviceType, uint8_t code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(4, 0);
    out[0] = deviceType & 0x1F;
    out[1] = code;
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, 2, body.size(), 2);
    return out;
}

std::vector<uint8_t> designator(const Designator& d) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(d.codeSet & 0x0F),
                                static_cast<uint8_t>(((d.association & 0x03) << 4) | (d.type & 0x0F)), 0,
                                static_cast<uint8_t>(d.bytes.size())};
    out.insert(out.end(), d.bytes.begin(), d.bytes.end());
    return out;
}

// Logical-unit designators: the NAA name when the unit has one, the T10
// vendor identification (vendor, product and serial number), then the
// further designators the unit was given.
std::vector<uint8_t> deviceIdentification(const Identity& id, const std::vector<Designator>& further) {
    std::vector<Designator> all;
    if (id.naa != 0) {
        Designator naa{0x01 /* binary */, 0x03 /* NAA */, 0, std::vector<uint8_t>(8, 0)};
        putBigEndian(naa.bytes, 0, id.naa, 8);
        all.push_back(std::move(naa));
    }
    Designator t10{0x02 /* ASCII */, 0x01 /* T10 vendor ID */, 0, std::vector<uint8_t>(24, 0)};
    putAscii(t10.bytes, 0, id.vendor, 8);
    putAscii(t10.bytes, 8, id.product, 16);
    t10.bytes.insert(t10.bytes.end(), id.serial.begin(), id.serial.end());
    all.push_back(std::move(t10));
    all.insert(all.end(), further.begin(), further.end());
    std::vector<uint8_t> body;
    for (const Designator& d : all) {
        const auto bytes = designator(d);
        body.insert(body.end(), bytes.begin(), bytes.end());
    }
    return body;
}

} // namespace

std::optional<std::vector<uint8_t>> LogicalUnit::vpdPage(uint8_t code) const {
    switch (code) {
    case 0x00: {
        // The unit's own pages and those given as raw replies, in order.
        std::vector<uint8_t> codes = vpdPageCodes();
        for (const auto& [raw, bytes] : raw_.vpdPages) {
            if (std::find(codes.begin(), codes.end(), raw) == codes.end()) {
                codes.push_back(raw);
            }
        }
        std::sort(codes.begin(), codes.end());
        return page(deviceType_, code, codes);
    }
    case 0x80:
        return page(deviceType_, code, std::vector<uint8_t>(identity_.serial.begin(), identity_.serial.end()));
    case 0x83:
        return page(deviceType_, code, deviceIdentification(identity_, designators_));
    default:
        return std::nullopt;
    }
}

} // namespace sim::scsi
