/*
 * Keeps recorded requests in arrival order behind one mutex, so any thread may call record, the
 * readers, size and clear; the readers return copies, and requestLog gives every caller the same
 * heap log, which is never deleted.
 */
#include "sim/request_log.h"

namespace sim {

void RequestLog::record(Request request) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.push_back(std::move(request));
}

std::vector<Request> RequestLog::entries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_;
}

// Matches the device string exactly, so an unknown name gives an empty vector.
std::vector<Request> RequestLog::entriesFor(const std::string& device) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Request> out;
    for (const Request& r : entries_) {
        if (r.device == device) {
            out.push_back(r);
        }
    }
    return out;
}

size_t RequestLog::size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.size();
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
}

RequestLog& requestLog() {
    static auto* log = new RequestLog;
    return *log;
}

} // namespace sim
