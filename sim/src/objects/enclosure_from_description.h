// A described enclosure processor: one that takes firmware when the
// description gives it images, else a plain enclosure services unit; either
// reports the described contents of its enclosure.
#pragma once

#include <memory>
#include <string>

#include "sim/enclosure_processor.h"
#include "sim/scsi_disk.h"
#include "sim/ses_pages.h"
#include "sim/spc_device.h"

namespace sim {

inline std::shared_ptr<SpcDevice> enclosure(const std::string& name, const ScsiDiskSettings& described,
                                            const ses::Enclosure& contents, const EnclosureRestart& restart = {}) {
    std::shared_ptr<SpcDevice> device;
    if (!described.images.empty()) {
        device = std::make_shared<EnclosureProcessor>(name, described.identity, described.images, described.raw,
                                                      restart);
    } else {
        device = std::make_shared<SpcDevice>(name, scsi::kEnclosureServices, described.identity,
                                             std::vector<scsi::Designator>{}, described.raw);
    }
    device->setEnclosure(contents);
    return device;
}

} // namespace sim
