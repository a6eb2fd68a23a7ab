/*
 * Assembles a MODE SENSE(10) reply: an eight-byte header, an optional short or long block
 * descriptor, then the stored bytes of the named page, or of every page for code 0x3F. Page
 * control 1 returns the changeable masks, 0 and 2 return the current bytes, and 3 (saved values)
 * is refused. A subpage other than 0 or 0xFF is refused at byte 3.
 */
#include "mode_sense.h"

#include <algorithm>

#include "bytes.h"
#include "sense_codes.h"

namespace sim::scsi {
namespace {

std::vector<uint8_t> blockDescriptor(const BlockDescriptor& block, bool longLba) {
    if (longLba) {
        std::vector<uint8_t> out(16, 0);
        putBigEndian(out, 0, block.blocks, 8);
        putBigEndian(out, 12, block.blockLength, 4);
        return out;
    }
    std::vector<uint8_t> out(8, 0);
    // A short descriptor caps the block count at 0xFFFFFFFF. Its three length bytes follow the
    // reserved byte 4.
    putBigEndian(out, 0, std::min<uint64_t>(block.blocks, 0xFFFFFFFFu), 4);
    putBigEndian(out, 5, block.blockLength, 3);
    return out;
}

} // namespace

Result modeSense10(const Command& command, const std::vector<ModePage>& pages, const BlockDescriptor& block) {
    const std::vector<uint8_t>& cdb = command.cdb;
    const bool longLba = (cdb[1] & 0x10) != 0;
    const bool noBlockDescriptor = (cdb[1] & 0x08) != 0;
    const uint8_t control = cdb[2] >> 6;
    const uint8_t code = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    if (control == 3) {
        return checkCondition(sense::kSavingParametersNotSupported);
    }
    const bool all = code == 0x3F;
    // The pages here have no subpages: 0xFF (a page with all its subpages)
    // answers the page alone.
    if (subpage != 0 && subpage != 0xFF) {
        return checkCondition(sense::invalidFieldInCdb(3));
    }
    std::vector<uint8_t> out(8, 0);
    out[3] = 0x10;  // DPOFUA
    if (!noBlockDescriptor) {
        const auto descriptor = blockDescriptor(block, longLba);
        out[4] = longLba ? 0x01 : 0x00;  // LONGLBA
        // The descriptor length is 8, or 16 with LONGLBA.
        putBigEndian(out, 6, descriptor.size(), 2);
        out.insert(out.end(), descriptor.begin(), descriptor.end());
    }
    bool found = false;
    for (const ModePage& page : pages) {
        if (all || page.code == code) {
            found = true;
            // Pages are copied whole, in table order, with no subpage filtering.
            const std::vector<uint8_t>& bytes = control == 1 ? page.changeable : page.current;
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    if (!found) {
        // No page matched, so the command is refused at byte 2 bit 5, the top bit of the page
        // code.
        return checkCondition(sense::invalidFieldInCdb(2, 5));
    }
    // The mode data length excludes its own two bytes; for example, 8 header + 8 descriptor + a
    // 20-byte page gives 34.
    putBigEndian(out, 0, out.size() - 2, 2);
    Result result;
    result.dataIn = std::move(out);
    return result;
}

} // namespace sim::scsi
