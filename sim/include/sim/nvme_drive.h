// A simulated NVMe drive's admin command set, as its miniport driver passes
// commands through: IDENTIFY (controller data structure) and GET LOG PAGE
// (SMART / health information). Other commands complete with INVALID
// COMMAND OPCODE.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/target.h"

namespace sim {

struct NvmeIdentity {
    uint16_t vendor = 0;           // PCI vendor id
    uint16_t subsystemVendor = 0;  // PCI subsystem vendor id
    std::string serial;            // 20 characters at most
    std::string model;             // 40
    std::string firmware;          // 8
    uint32_t ieeeOui = 0;          // 24 bits
};

struct NvmeHealth {
    uint8_t criticalWarning = 0;
    uint16_t temperatureKelvin = 310;
    uint8_t availableSpare = 100;  // percent
    uint8_t spareThreshold = 10;
    uint8_t percentageUsed = 0;
    uint64_t powerOnHours = 0;
    uint64_t powerCycles = 0;
    uint64_t unsafeShutdowns = 0;
    uint64_t mediaErrors = 0;
};

class NvmeDrive : public Target {
public:
    // Status Field values (status code type in bits 10 to 8, status code in 7 to 0).
    enum Status : uint16_t {
        kSuccess = 0x000,
        kInvalidOpcode = 0x001,
        kInvalidField = 0x002,
        kInvalidLogPage = 0x109,
    };

    struct Completion {
        uint32_t dword0 = 0;
        uint16_t status = kSuccess;  // the Status Field, without the phase tag
        std::vector<uint8_t> data;   // data to the host, whole
    };

    NvmeDrive(std::string name, NvmeIdentity identity, NvmeHealth health);

    // One admin command (its 16 dwords).
    Completion admin(const std::array<uint32_t, 16>& command) const;

private:
    Completion identify(const std::array<uint32_t, 16>& command) const;
    Completion getLogPage(const std::array<uint32_t, 16>& command) const;

    const NvmeIdentity identity_;
    const NvmeHealth health_;
};

} // namespace sim
