// INQUIRY: standard data, or the VPD page the CDB names.
#include "bytes.h"
#include "sense_codes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

std::vector<uint8_t> standardData(const LogicalUnit& unit) {
    const Identity& id = unit.identityLocked();
    std::vector<uint8_t> out(36, 0);
    out[0] = unit.deviceType() & 0x1F;  // peripheral qualifier 0: the unit is connected
    out[2] = 0x06;                      // SPC-4
    out[3] = 0x10 | 0x02;               // HISUP, response data format 2
    // The additional length counts the bytes after byte 4: 36 - 5 = 31.
    out[4] = static_cast<uint8_t>(out.size() - 5);
    out[7] = 0x02;  // CMDQUE
    putAscii(out, 8, id.vendor, 8);
    putAscii(out, 16, id.product, 16);
    putAscii(out, 32, id.revision, 4);
    return out;
}

Result inquiry(LogicalUnit& unit, const Command& command) {
    const bool vpd = (command.cdb[1] & 0x01) != 0;
    const uint8_t page = command.cdb[2];
    Result result;
    const RawReplies& raw = unit.rawReplies();
    if (!vpd) {
        if (page != 0) {
            return checkCondition(sense::invalidFieldInCdb(2));
        }
        // Raw standard data replaces the built page when given. Without EVPD, a nonzero page code
        // is refused at byte 2.
        result.dataIn = raw.inquiry ? *raw.inquiry : standardData(unit);
        return result;
    }
    // A raw VPD page takes precedence over the unit's own. A page that neither has is refused at
    // byte 2.
    if (auto given = raw.vpdPages.find(page); given != raw.vpdPages.end()) {
        result.dataIn = given->second;
        return result;
    }
    auto data = unit.vpdPage(page);
    if (!data) {
        return checkCondition(sense::invalidFieldInCdb(2));
    }
    result.dataIn = std::move(*data);
    return result;
}

} // namespace

// The mask admits only EVPD in byte 1, plus the page code and the allocation length bytes.
const CommandRow kInquiryRow{0x12, std::nullopt, 6, {0, 0x01, 0xFF, 0xFF, 0xFF, 0x00}, 3, 2, true, inquiry};

} // namespace sim::scsi
