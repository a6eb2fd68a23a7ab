#include <cstdio>

#include "sim/sas.h"

namespace sim {

void SasDomain::add(uint64_t address, std::shared_ptr<Target> target) {
    std::lock_guard<std::mutex> guard(mutex_);
    targets_[address] = std::move(target);
}

std::shared_ptr<Target> SasDomain::find(uint64_t address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = targets_.find(address);
    return it == targets_.end() ? nullptr : it->second;
}

std::vector<std::pair<uint64_t, std::shared_ptr<Target>>> SasDomain::targets() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return {targets_.begin(), targets_.end()};
}

std::string sasAddressText(uint64_t address) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(address));
    return text;
}

} // namespace sim
