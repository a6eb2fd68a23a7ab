// The answer for a logical unit number at which the target has no unit.
#pragma once

#include "sim/scsi.h"

namespace sim::scsi {

// INQUIRY says no unit can be connected there (qualifier 011b, type 1Fh);
// REQUEST SENSE answers GOOD with LOGICAL UNIT NOT SUPPORTED as its data;
// anything else is LOGICAL UNIT NOT SUPPORTED.
Result answerAbsentUnit(const Command& command);

} // namespace sim::scsi
