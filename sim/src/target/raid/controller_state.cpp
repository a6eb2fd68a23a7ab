// What a RAID controller keeps between runs: its background activity pauses,
// the firmware image its last flash took, its NVRAMs and flashed images,
// its boot-strap area and the deferred-update scripts it keeps for its
// drives.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "sim/ciss_firmware_collection.h"
#include "sim/ciss_flash_store.h"
#include "sim/deferred_update_engine.h"

namespace sim {

void CissFirmwareCollection::keep(KeptController& kept) const {
    kept.pendingImage = pending_;
    kept.flashSelector = flashSelector_;
    kept.flashes = flashes_;
    kept.romToggled = romToggled_;
}

void CissFirmwareCollection::restore(const KeptController& kept) {
    collected_.clear();
    count_ = 0;
    received_ = 0;
    pending_ = kept.pendingImage;
    flashSelector_ = kept.flashSelector;
    flashes_ = kept.flashes;
    romToggled_ = kept.romToggled;
}

void CissFlashStore::keep(KeptController& kept) const {
    kept.nvrams = nvrams_;
    kept.images = images_;
}

void CissFlashStore::restore(const KeptController& kept) {
    nvrams_ = kept.nvrams;
    images_ = kept.images;
}

std::vector<KeptScript> DeferredUpdateEngine::kept(const std::string& controller) const {
    std::vector<KeptScript> scripts;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& [key, drive] : state_) {
        if (key.controller == controller && drive.script) {
            scripts.push_back(KeptScript{key.drive, drive.script->bytes, drive.status});
        }
    }
    return scripts;
}

void DeferredUpdateEngine::restore(const std::string& controller, const std::vector<KeptScript>& scripts) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(state_, [&](const auto& entry) { return entry.first.controller == controller; });
    for (const KeptScript& kept : scripts) {
        // A kept script passed these checks when it was written.
        DeferredUpdateCheck check = checkDeferredUpdateScript(kept.bytes);
        if (check.accepted()) {
            state_[DeferredUpdateKey{controller, kept.drive}] = Drive{{}, std::move(check.script), kept.status};
        }
    }
}

std::vector<std::shared_ptr<scsi::LogicalUnit>> CissController::units() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::shared_ptr<scsi::LogicalUnit>> units;
    for (const auto& [number, physical] : physical_) {
        units.push_back(physical.device);
    }
    for (const auto& [number, logical] : logical_) {
        units.push_back(logical.drive);
    }
    return units;
}

void CissController::saveState(DeviceState& state) const {
    KeptController kept;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        kept.backgroundActivity = backgroundActivity_;
        firmware_.keep(kept);
        flashStore_.keep(kept);
        kept.bootStrap.assign(bootStrap_.begin(), bootStrap_.end());
    }
    kept.scripts = deferredUpdates_.kept(name());
    state.controller = std::move(kept);
}

void CissController::restoreState(const DeviceState& state) const {
    if (!state.controller) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        backgroundActivity_ = state.controller->backgroundActivity;
        firmware_.restore(*state.controller);
        flashStore_.restore(*state.controller);
        const std::vector<uint8_t>& area = state.controller->bootStrap;
        if (area.size() == bootStrap_.size()) {
            std::copy(area.begin(), area.end(), bootStrap_.begin());
        }
    }
    deferredUpdates_.restore(name(), state.controller->scripts);
}

} // namespace sim
