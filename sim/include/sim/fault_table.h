// Injected device faults: make device D fail request kind K the nth time
// with error E.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace sim {

class FaultTable {
public:
    // occurrence counts from 1: the nth request of that kind fails. 0 makes
    // every such request fail.
    void add(const std::string& device, const std::string& kind, unsigned occurrence, uint32_t error);
    // Counts one request of this kind; the error to answer with, if any.
    std::optional<uint32_t> onRequest(const std::string& device, const std::string& kind);
    void clear();

private:
    struct Key {
        std::string device;
        std::string kind;
        bool operator<(const Key& o) const { return std::tie(device, kind) < std::tie(o.device, o.kind); }
    };
    struct Entry {
        unsigned seen = 0;
        std::map<unsigned, uint32_t> failures;  // occurrence -> error
    };
    std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

FaultTable& faults();

} // namespace sim
