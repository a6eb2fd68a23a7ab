// The command rows of an enclosure services process: RECEIVE DIAGNOSTIC
// RESULTS of the supported diagnostic pages (0), the configuration page (1)
// and the element descriptor page (7), and READ BUFFER mode 1 (vendor
// specific) of buffer 0xD0, the component versions.
#pragma once

#include <span>

#include "sim/scsi_logical_unit.h"
#include "sim/ses_pages.h"

namespace sim::ses {

// The rows an enclosure services device adds to the shared ones; they
// answer from the device's enclosure.
std::span<const scsi::CommandRow> enclosureRows();

} // namespace sim::ses
