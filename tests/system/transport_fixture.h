// A machine with one SCSI disk on a plain adapter, and device addresses that
// lead the system layer's transports to it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/scsi_disk.h"
#include "sim/topology.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/system/DeviceAddress.h"

namespace systemtest {

// An address text with the given fields; the others empty.
inline std::string address(const std::map<Core::SysMod::DeviceAddressField, std::string>& fields) {
    Core::SysMod::DeviceAddress parsed;
    for (const auto& [index, text] : fields) {
        parsed[index] = text;
    }
    return Core::SysMod::FormatDeviceAddress(parsed);
}

// The disk at 0:1:0 through the adapter's node and plain SCSI pass-through.
inline std::string plainDisk(const std::string& protocolAddress = "SCSI:0:1:0") {
    using namespace Core::SysMod;
    return address({{FieldNodePath, "\\\\.\\Scsi0:"}, {FieldProtocol, "5"}, {FieldProtocolAddress, protocolAddress}});
}

// An INQUIRY of 36 bytes into a buffer of `dataLength` bytes, with a sense
// buffer of `senseLength` bytes (none for 0); both filled with 0xEE.
struct Inquiry {
    static constexpr uint8_t kCdb[6] = {0x12, 0, 0, 0, 36, 0};

    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
    Interface::SysMod::Command::SCSIRequest request{};

    explicit Inquiry(uint32_t dataLength = 36, uint32_t senseLength = 64)
        : data(dataLength, 0xEE), sense(senseLength, 0xEE) {
        request.u32Direction = 0;
        request.u32Timeout = 10;
        request.pCdb = kCdb;
        request.u8CdbLength = sizeof kCdb;
        request.pData = data.data();
        request.u32DataLength = dataLength;
        request.pSense = sense.empty() ? nullptr : sense.data();
        request.u32SenseLength = senseLength;
    }
    std::string product() const { return std::string(data.begin() + 16, data.begin() + 32); }
};

inline std::vector<sim::RequestRecord> requests() { return plat::test::requestLog().entries(); }

// A fault of `kind` on every request that `match` picks.
inline void inject(sim::FaultMatch match, sim::FaultAction action) {
    plat::test::faults().add(sim::Fault{std::move(match), std::move(action)});
}

inline sim::scsi::Sense hardwareError(uint8_t asc) {
    sim::scsi::Sense sense;
    sense.key = sim::scsi::kHardwareError;
    sense.asc = asc;
    return sense;
}

// What a device answers first after a reset: CHECK CONDITION, UNIT
// ATTENTION, power on or reset occurred.
inline sim::FaultAction unitAttention() {
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::CheckCondition;
    action.sense.key = sim::scsi::kUnitAttention;
    action.sense.asc = 0x29;
    return action;
}

// An answer that moves that many bytes less than it would.
inline sim::FaultAction shortAnswer(uint32_t bytes) {
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::ShortAnswer;
    action.bytes = bytes;
    return action;
}

inline sim::FaultAction systemError(uint32_t error) {
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::SystemError;
    action.error = error;
    return action;
}

class OneDiskMachine : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        sim::ScsiDiskSettings settings;
        settings.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
        settings.blocks = 2344225968ull;
        settings.blockLength = 512;
        adapter->attach({0, 1, 0}, std::make_shared<sim::ScsiDisk>("disk0", settings));
        storage->addObject("\\\\.\\Scsi0:", adapter);
        storage->addObject("\\\\.\\PhysicalDrive0", adapter, sim::ScsiAddress{0, 1, 0});
    }
    void TearDown() override { plat::test::resetMachine(); }
};

} // namespace systemtest
