// What the machine's devices keep from one run to the next: the firmware
// each runs, images waiting for an activation or a reboot, the scripts and
// status words a RAID controller keeps for its drives, its background
// activity pauses, its NVRAMs and flashed images and its boot-strap area,
// and the pauses a CSMI adapter holds for the devices of its domain. A
// machine whose description names a device-state file loads it with the
// description and saves it when the machine goes away (see
// examples/machine/README.md).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/ciss_background_activity.h"
#include "sim/firmware_image.h"

namespace sim {

// A WRITE BUFFER (or DOWNLOAD MICROCODE) store: the image waiting for its
// activation, and the image last saved by a complete download.
struct KeptDownload {
    std::optional<FirmwareImage> deferred;
    bool deferredOnReset = true;  // a reset activates the deferred image
    std::vector<uint8_t> saved;
    uint8_t savedBuffer = 0;
};

// A drive's deferred-update script kept by its controller, with the status
// word last set for it.
struct KeptScript {
    uint16_t drive = 0;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> status;
};

// What a RAID controller's commands left.
struct KeptController {
    CissBackgroundActivity backgroundActivity;
    // The firmware image its last flash took, that flash's selector, the
    // flashes taken and whether a ROM toggle switched the active image.
    std::vector<uint8_t> pendingImage;
    std::optional<uint32_t> flashSelector;
    unsigned flashes = 0;
    bool romToggled = false;
    std::map<uint8_t, std::vector<uint8_t>> nvrams;  // by I2C id
    // Flashed images by selector and CDB byte 9.
    std::map<std::pair<uint32_t, uint8_t>, std::vector<uint8_t>> images;
    std::vector<KeptScript> scripts;  // by drive number
    std::vector<uint8_t> bootStrap;   // its boot-strap area, when kept
};

// The background activity a CSMI adapter holds paused for one device of its
// domain (or for itself), by the device's SAS address: pauses nest, each
// resume takes one back, and a resume that finds nothing paused is counted.
struct KeptActivityPause {
    uint64_t address = 0;
    unsigned pauseDepth = 0;
    unsigned unmatchedResumes = 0;
};

// One device's state; each kind fills and takes the parts it has (a
// controller's unit and its management side share one record).
struct DeviceState {
    std::optional<std::string> revision;      // the firmware revision it reports
    std::optional<KeptDownload> download;
    std::optional<std::string> slotRevision;  // an NVMe drive's image in its slot
    std::optional<KeptController> controller;
    std::optional<std::vector<KeptActivityPause>> activityPauses;  // a CSMI adapter's, by address
};

// Records by device name (the name the request log knows it by).
using DeviceStates = std::map<std::string, DeviceState>;

// A device whose state lasts between runs.
class KeepsState {
public:
    virtual ~KeepsState() = default;
    // Fills the parts of `state` the device has.
    virtual void saveState(DeviceState& state) const = 0;
    // Takes back the parts it has; the others are left alone.
    virtual void restoreState(const DeviceState& state) = 0;
};

} // namespace sim
