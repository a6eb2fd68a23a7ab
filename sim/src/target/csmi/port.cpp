#include "sim/csmi_port.h"

namespace sim {

CsmiPort::CsmiPort(std::string name, CsmiPortSettings settings)
    : Target(std::move(name)), settings_(std::move(settings)), raw_(settings_.raw) {}

CsmiRawReplies CsmiPort::rawReplies() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return raw_;
}

void CsmiPort::setRawReplies(CsmiRawReplies raw) {
    std::lock_guard<std::mutex> guard(mutex_);
    raw_ = std::move(raw);
}

bool CsmiPort::pauseOrResume(uint64_t address, bool pause) {
    if (address != settings_.address && domain_.find(address) == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    KeptActivityPause& kept = pauses_[address];
    kept.address = address;
    if (pause) {
        ++kept.pauseDepth;
    } else if (kept.pauseDepth == 0) {
        ++kept.unmatchedResumes;
    } else {
        --kept.pauseDepth;
    }
    return true;
}

bool CsmiPort::paused(uint64_t address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pauses_.find(address);
    return found != pauses_.end() && found->second.pauseDepth != 0;
}

unsigned CsmiPort::unmatchedResumes(uint64_t address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pauses_.find(address);
    return found == pauses_.end() ? 0 : found->second.unmatchedResumes;
}

void CsmiPort::saveState(DeviceState& state) const {
    std::vector<KeptActivityPause> kept;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [address, pause] : pauses_) {
            kept.push_back(pause);
        }
    }
    state.activityPauses = std::move(kept);
}

void CsmiPort::restoreState(const DeviceState& state) {
    if (!state.activityPauses) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    pauses_.clear();
    for (const KeptActivityPause& pause : *state.activityPauses) {
        pauses_[pause.address] = pause;
    }
}

} // namespace sim
