/*
 * Keeps fault entries keyed by device and kind, each mapping an occurrence number to an error, and
 * counts requests under one mutex so concurrent callers share one sequence; occurrence 0 answers
 * every request without its own entry.
 */
#include "sim/fault_table.h"

namespace sim {

void FaultTable::add(const std::string& device, const std::string& kind, unsigned occurrence, uint32_t error) {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_[Key{device, kind}].failures[occurrence] = error;
}

std::optional<uint32_t> FaultTable::onRequest(const std::string& device, const std::string& kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(Key{device, kind});
    if (it == entries_.end()) {
        return std::nullopt;
    }
    Entry& entry = it->second;
    // Counting starts at 1: with failures {2: e, 0: f}, the first request gets f, the second e and
    // the third f; a key never added counts nothing.
    const unsigned occurrence = ++entry.seen;
    if (auto f = entry.failures.find(occurrence); f != entry.failures.end()) {
        return f->second;
    }
    if (auto always = entry.failures.find(0); always != entry.failures.end()) {
        return always->second;
    }
    return std::nullopt;
}

void FaultTable::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
}

FaultTable& faults() {
    // Never destroyed, so calls made during exit still find the table.
    static auto* table = new FaultTable;
    return *table;
}

} // namespace sim
