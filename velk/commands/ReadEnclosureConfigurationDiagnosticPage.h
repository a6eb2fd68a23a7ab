#pragma once

#include <cstdint>
#include <string>

#include "velk/commands/ScsiCommand.h"

// The configuration diagnostic page (page 1) of an enclosure services
// device into the caller's 1032-byte buffer. After a successful send the
// page length and generation code are in host order.
class ReadEnclosureConfigurationDiagnosticPage : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 1032;

    explicit ReadEnclosureConfigurationDiagnosticPage(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

    // The digits and dots of the primary enclosure descriptor's product
    // revision level; empty when the page did not move it.
    std::string GetProductRevisionLevel() const;
    const uint8_t* GetBuffer() const { return buffer_; }

private:
    uint8_t* buffer_;
};
