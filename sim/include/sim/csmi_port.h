// A CSMI port: the driver of a SAS host bus adapter (or of a controller run
// by a PQI driver) as the CSMI interface shows it. It answers the driver
// information, controller configuration and status probes, lists its phys,
// carries SSP and SMP pass-through to the targets of its domain and pauses
// or resumes background activity of a device. The pauses it holds last
// between runs in the device state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/sas.h"

namespace sim {

struct CsmiDriverInfo {
    std::string name;         // 80 characters at most
    std::string description;  // 80
    std::array<uint16_t, 4> revision{};  // major, minor, build, release
};

struct CsmiController {
    std::string serial;  // 80 characters at most
    uint16_t slot = 0;
    uint8_t bus = 0;
    uint8_t device = 0;
    uint8_t function = 0;
    std::array<uint16_t, 4> firmware{};  // major, minor, build, release
    std::array<uint16_t, 4> bios{};
    // 1 good, 2 failed, 3 offline, 4 powered off; a failed controller also
    // reports its failure code.
    uint32_t status = 1;
    uint16_t failureCode = 0;
};

// Probe replies given as bytes: each the payload after the request's
// header, answered as given in place of the one the driver builds.
struct CsmiRawReplies {
    std::optional<std::vector<uint8_t>> driverInfo;
    std::optional<std::vector<uint8_t>> controllerConfig;
    std::optional<std::vector<uint8_t>> controllerStatus;
    std::optional<std::vector<uint8_t>> phyInfo;
};

struct CsmiPortSettings {
    CsmiDriverInfo driver;
    CsmiController controller;
    uint64_t address = 0;       // the port's own SAS address
    std::vector<SasPhy> phys;   // 32 at most; none on a PQI controller
    // A driver that claims a number of phys of its own in the phy
    // information reply (its entries stay those of `phys`).
    std::optional<uint8_t> claimedPhyCount;
    CsmiRawReplies raw{};
};

class CsmiPort : public Target, public KeepsState {
public:
    static constexpr size_t kMaxPhys = 32;

    CsmiPort(std::string name, CsmiPortSettings settings);

    const CsmiPortSettings& settings() const { return settings_; }
    // The probe replies given as bytes, and a test's hook that replaces them.
    CsmiRawReplies rawReplies() const;
    void setRawReplies(CsmiRawReplies raw);
    // SSP and SMP destinations, by SAS address.
    SasDomain& domain() { return domain_; }
    const SasDomain& domain() const { return domain_; }

    // Pauses or resumes the background activity of the port itself or of a
    // device of its domain; false for an address it does not know. Pauses
    // nest; a resume with nothing paused is counted as unmatched.
    bool pauseOrResume(uint64_t address, bool pause);
    bool paused(uint64_t address) const;
    unsigned unmatchedResumes(uint64_t address) const;

    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

private:
    const CsmiPortSettings settings_;
    SasDomain domain_;
    mutable std::mutex mutex_;
    std::map<uint64_t, KeptActivityPause> pauses_;
    CsmiRawReplies raw_;
};

} // namespace sim
