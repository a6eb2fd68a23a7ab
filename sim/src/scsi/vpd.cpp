// The VPD pages every logical unit has: supported pages, unit serial number
// and device identification.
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

std::vector<uint8_t> designator(uint8_t codeSet, uint8_t type, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> out = {codeSet, type, 0, static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Logical-unit designators: the NAA name when the unit has one, and the T10
// vendor identification (vendor, product and serial number).
std::vector<uint8_t> deviceIdentification(const Identity& id) {
    std::vector<uint8_t> body;
    if (id.naa != 0) {
        std::vector<uint8_t> naa(8, 0);
        putBigEndian(naa, 0, id.naa, 8);
        const auto d = designator(0x01 /* binary */, 0x03 /* NAA */, naa);
        body.insert(body.end(), d.begin(), d.end());
    }
    std::vector<uint8_t> t10(24, 0);
    putAscii(t10, 0, id.vendor, 8);
    putAscii(t10, 8, id.product, 16);
    t10.insert(t10.end(), id.serial.begin(), id.serial.end());
    const auto d = designator(0x02 /* ASCII */, 0x01 /* T10 vendor ID */, t10);
    body.insert(body.end(), d.begin(), d.end());
    return body;
}

} // namespace

std::optional<std::vector<uint8_t>> LogicalUnit::vpdPage(uint8_t code) const {
    const std::vector<uint8_t> codes = vpdPageCodes();
    switch (code) {
    case 0x00:
        return page(deviceType_, code, codes);
    case 0x80:
        return page(deviceType_, code, std::vector<uint8_t>(identity_.serial.begin(), identity_.serial.end()));
    case 0x83:
        return page(deviceType_, code, deviceIdentification(identity_));
    default:
        return std::nullopt;
    }
}

} // namespace sim::scsi
