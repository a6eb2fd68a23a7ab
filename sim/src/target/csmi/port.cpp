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

bool CsmiPort::setPaused(uint64_t address, bool paused) {
    if (address != settings_.address && domain_.find(address) == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (paused) {
        paused_.insert(address);
    } else {
        paused_.erase(address);
    }
    return true;
}

bool CsmiPort::paused(uint64_t address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return paused_.count(address) != 0;
}

} // namespace sim
