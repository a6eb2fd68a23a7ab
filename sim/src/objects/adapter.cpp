#include "sim/topology.h"

namespace sim {

void Adapter::attach(ScsiAddress address, std::shared_ptr<Target> target) {
    std::lock_guard<std::mutex> guard(mutex_);
    targets_[address] = std::move(target);
}

std::vector<std::shared_ptr<Target>> Adapter::targets() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::shared_ptr<Target>> all;
    for (const auto& [address, target] : targets_) {
        all.push_back(target);
    }
    return all;
}

Adapter::Lookup Adapter::find(ScsiAddress address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    Lookup lookup;
    const ScsiAddress first{address.path, address.target, 0};
    for (auto it = targets_.lower_bound(first);
         it != targets_.end() && it->first.path == address.path && it->first.target == address.target; ++it) {
        lookup.luns.push_back(it->first.lun);
        if (it->first.lun == address.lun) {
            lookup.target = it->second;
        }
    }
    return lookup;
}

std::string scsiAddressText(const std::string& adapter, ScsiAddress address) {
    return adapter + "/" + std::to_string(address.path) + ":" + std::to_string(address.target) + ":" +
           std::to_string(address.lun);
}

std::string Adapter::addressText(ScsiAddress address) const { return scsiAddressText(name_, address); }

} // namespace sim
