// Simulated devices as the machine's topology holds them. A target answers
// commands; it never sees a transport's envelope, so the same target answers
// alike behind every adapter and transport that reaches it.
#pragma once

#include <string>
#include <utility>

#include "sim/scsi.h"

namespace sim {

class Target {
public:
    explicit Target(std::string name) : name_(std::move(name)) {}
    virtual ~Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The name the request log and the fault table know it by.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// A target that takes SCSI commands. Safe to call from several threads.
class ScsiTarget : public Target {
public:
    using Target::Target;
    virtual scsi::Result execute(const scsi::Command& command) = 0;
};

} // namespace sim
