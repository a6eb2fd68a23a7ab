// REPORT LUNS: the logical units at the addressed target.
#include "bytes.h"
#include "sense_codes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

Result reportLuns(LogicalUnit& unit, const Command& command) {
    const uint8_t select = command.cdb[2];
    if (select > 0x02) {
        return checkCondition(sense::invalidFieldInCdb(2));
    }
    if (getBigEndian(command.cdb, 6, 4) < 16) {
        return checkCondition(sense::invalidFieldInCdb(6));
    }
    if (const auto& raw = unit.rawReplies().reportLuns) {
        Result given;
        given.dataIn = *raw;
        return given;
    }
    // Select 0x01 asks for well-known logical units only, of which there are none.
    const size_t count = select == 0x01 ? 0 : command.luns.size();
    std::vector<uint8_t> out(8 + 8 * count, 0);
    putBigEndian(out, 0, 8 * count, 4);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t lun = command.luns[i];
        // Peripheral device addressing below 256, flat space addressing above.
        out[8 + 8 * i] = lun < 256 ? 0 : static_cast<uint8_t>(0x40 | ((lun >> 8) & 0x3F));
        out[9 + 8 * i] = static_cast<uint8_t>(lun & 0xFF);
    }
    Result result;
    result.dataIn = std::move(out);
    return result;
}

} // namespace

const CommandRow kReportLunsRow{
    0xA0, std::nullopt, 12, {0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, true, reportLuns};

} // namespace sim::scsi
