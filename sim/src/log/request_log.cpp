/*
 * Records every request under one mutex: with an output file open, each record is written straight
 * out as a flushed JSON line and never kept; otherwise the newest kept_ records stay in a bounded
 * queue. recorded_ counts records in both modes.
 */
#include "sim/request_log.h"

#include "record_line.h"

namespace sim {

void RequestLog::record(RequestRecord record) {
    std::lock_guard<std::mutex> guard(mutex_);
    ++recorded_;
    if (file_ != nullptr) {
        const std::string line = recordLine(record) + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
        return;
    }
    // A limit of zero keeps nothing in memory, though the record was still counted.
    if (kept_ == 0) {
        return;
    }
    // At capacity the oldest goes first: with keepLast(2), records a, b, c leave b and c.
    if (entries_.size() == kept_) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(record));
}

std::vector<RequestRecord> RequestLog::entries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return {entries_.begin(), entries_.end()};
}

size_t RequestLog::size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.size();
}

uint64_t RequestLog::recorded() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return recorded_;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Resets the counter as well, but leaves the output file and the limit as they are.
    entries_.clear();
    recorded_ = 0;
}

void RequestLog::keepLast(size_t count) {
    std::lock_guard<std::mutex> guard(mutex_);
    kept_ = count;
    // Shrinking the limit drops the oldest records at once; growing it keeps what is there.
    while (entries_.size() > kept_) {
        entries_.pop_front();
    }
}

bool RequestLog::writeTo(const std::string& hostPath) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // An empty path only closes any file, returning to in-memory keeping.
    if (hostPath.empty()) {
        return true;
    }
    // The "e" flag opens the file close-on-exec.
    file_ = std::fopen(hostPath.c_str(), "we");
    return file_ != nullptr;
}

RequestLog& requestLog() {
    // Never destroyed, so records made during exit still find the log.
    static auto* log = new RequestLog;
    return *log;
}

} // namespace sim
