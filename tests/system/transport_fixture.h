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

inline std::vector<sim::RequestRecord> requests() { return plat::test::requestLog().entries(); }

// A fault of `kind` on every request that `match` picks.
inline void inject(sim::FaultMatch match, sim::FaultAction action) {
    plat::test::faults().add(sim::Fault{std::move(match), std::move(action)});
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
