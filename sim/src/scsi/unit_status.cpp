// TEST UNIT READY and REQUEST SENSE.
#include "sense_codes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

Result testUnitReady(LogicalUnit&, const Command&) { return Result{}; }

// Reports (and clears) the pending unit attention, else the unit's standing
// condition, else NO SENSE, in the format the DESC bit asks for.
Result requestSense(LogicalUnit& unit, const Command& command) {
    const SenseFormat format = (command.cdb[1] & 0x01) != 0 ? SenseFormat::Descriptor : SenseFormat::Fixed;
    std::optional<Sense> sense = unit.takeUnitAttention();
    if (!sense) {
        sense = unit.standingCondition();
    }
    Result result;
    result.dataIn = encodeSense(sense.value_or(sense::kNoSense), format);
    return result;
}

} // namespace

const CommandRow kTestUnitReadyRow{0x00, std::nullopt, 6, {0}, 0, 0, false, testUnitReady};
const CommandRow kRequestSenseRow{0x03, std::nullopt, 6, {0, 0x01, 0, 0, 0xFF, 0}, 4, 1, true, requestSense};

} // namespace sim::scsi
