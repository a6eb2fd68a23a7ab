// A described enclosure processor: one that takes firmware when the
// description gives it images, else a plain enclosure services unit.
#pragma once

#include <memory>
#include <string>

#include "sim/enclosure_processor.h"
#include "sim/scsi_disk.h"
#include "sim/spc_device.h"

namespace sim {

inline std::shared_ptr<SpcDevice> enclosure(const std::string& name, const ScsiDiskSettings& described) {
    if (!described.images.empty()) {
        return std::make_shared<EnclosureProcessor>(name, described.identity, described.images);
    }
    return std::make_shared<SpcDevice>(name, scsi::kEnclosureServices, described.identity);
}

} // namespace sim
