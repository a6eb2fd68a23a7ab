/*
 * Builds the reply for a logical unit number where no unit exists. REQUEST SENSE returns the
 * not-supported sense as data, a standard INQUIRY returns 36 bytes that mark the unit as
 * unconnectable, and every other command fails with that sense; this includes a VPD INQUIRY and a
 * REQUEST SENSE shorter than five bytes.
 */
#include "absent_unit.h"

#include <algorithm>

#include "sense_codes.h"

namespace sim::scsi {

Result answerAbsentUnit(const Command& command) {
    constexpr uint8_t kInquiry = 0x12;
    constexpr uint8_t kRequestSense = 0x03;
    if (command.cdb[0] == kRequestSense && command.cdb.size() >= 5) {
        // Reported as its parameter data, with GOOD status; DESC asks the
        // descriptor format.
        Result result;
        const bool descriptor = (command.cdb[1] & 0x01) != 0;
        result.dataIn = encodeSense(sense::kLogicalUnitNotSupported,
                                    descriptor ? SenseFormat::Descriptor : SenseFormat::Fixed);
        // Cut to the allocation length in byte 4; for example, 8 keeps the first 8 sense bytes.
        result.dataIn.resize(std::min<size_t>(result.dataIn.size(), command.cdb[4]));
        return result;
    }
    if (command.cdb[0] != kInquiry || (command.cdb.size() > 1 && (command.cdb[1] & 0x01) != 0)) {
        return checkCondition(sense::kLogicalUnitNotSupported);
    }
    Result result;
    result.dataIn.assign(36, 0);
    result.dataIn[0] = 0x7F;  // qualifier 011b, device type 1Fh
    result.dataIn[3] = 0x02;
    result.dataIn[4] = 31;
    if (command.cdb.size() >= 5) {
        // The allocation length is bytes 3-4 big-endian; for example, 00 10 keeps 16 of the 36
        // bytes.
        result.dataIn.resize(std::min<size_t>(result.dataIn.size(), (command.cdb[3] << 8) | command.cdb[4]));
    }
    return result;
}

} // namespace sim::scsi
