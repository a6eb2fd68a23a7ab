// Base of the simulated devices: logs each request and applies injected faults
// before the device answers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Reply {
    uint32_t error = 0;            // 0 success, else a system error code
    std::vector<uint8_t> data;     // bytes returned to the caller
};

class Device {
public:
    explicit Device(std::string name) : name_(std::move(name)) {}
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }

    // Records the request, then answers with an injected fault for its kind
    // or with serve(). A killed thread's request never arrives (see
    // plat::mayPerformIo).
    Reply handle(const std::vector<uint8_t>& request);

protected:
    // The command name of a request, used for the log and as the fault kind.
    virtual std::string decode(const std::vector<uint8_t>& request) const = 0;
    virtual Reply serve(const std::vector<uint8_t>& request) = 0;

private:
    std::string name_;
};

} // namespace sim
