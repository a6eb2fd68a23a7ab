// Every request a simulated device receives, decoded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct Request {
    std::string device;          // the device's name
    std::string command;         // decoded command ("INQUIRY", "BMIC 0x11", ...)
    std::vector<uint8_t> bytes;  // the request bytes as received
};

class RequestLog {
public:
    void record(Request request);
    std::vector<Request> entries() const;
    // Requests of one device, in order.
    std::vector<Request> entriesFor(const std::string& device) const;
    size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Request> entries_;
};

RequestLog& requestLog();

} // namespace sim
