// A RAID controller with one SAS drive and two logical drives, addresses that
// name it and the devices behind it, and a command read cache that starts
// each test switched off with no adapter entry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "transport_fixture.h"
#include "velk/commands/BMICRequest.h"
#include "velk/system/CommandCache.h"

namespace systemtest {

namespace cached {

const std::string kBaseId = "PCI\\VEN_E0A1&DEV_0C10&SUBSYS_0101E0B1\\4&CACHE&0&0010";
const std::string kController = "CISS:0000000000000000";
const std::string kDrive = "CISS:0000000000000501";     // device number 5
const std::string kLogical0 = "CISS:0000004000000000";  // logical drive 0
const std::string kLogical1 = "CISS:0100004000000000";  // logical drive 1

inline std::string device(const std::string& protocolAddress, const std::string& baseId = kBaseId) {
    using namespace Core::SysMod;
    return address({{FieldBaseId, baseId},
                    {FieldNodePath, "\\\\.\\Scsi1:"},
                    {FieldProtocol, "0"},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldParentProtocolAddress, kController},
                    {FieldKind, protocolAddress == kController ? "ARRAY_CONTROLLER" : ""}});
}

inline sim::ScsiDiskSettings disk(const char* product) {
    sim::ScsiDiskSettings s;
    s.identity = {"SIMVEND", product, "A100", "S1MD0000005", 0x5000C5001234ABC5ull};
    s.blocks = 1u << 20;
    s.blockLength = 512;
    return s;
}

// Identify controller (0x11) into `data`, with a sense buffer.
struct IdentifyController {
    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
    Interface::SysMod::Command::BMICRequest request{};

    explicit IdentifyController(uint32_t dataLength = 1024, uint32_t senseLength = 32)
        : data(dataLength, 0xEE), sense(senseLength, 0xEE) {
        request.u32Direction = 0;
        request.bOpcode = 0x11;
        request.pData = data.data();
        request.u32DataLength = dataLength;
        request.pSense = sense.data();
        request.u32SenseLength = senseLength;
    }
};

}  // namespace cached

class CachedController : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.firmware = "2.60";
        settings.serial = "CACHECTRL0001";
        auto controller = std::make_shared<sim::CissController>("ctrl0", settings);
        controller->addPhysical(5, sim::CissDeviceType::SasDrive,
                                std::make_shared<sim::ScsiDisk>("bay5", cached::disk("SIMSAS")));
        controller->addLogical(0, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                               std::make_shared<sim::ScsiDisk>("volume0", cached::disk("LOGICAL VOLUME 0")));
        controller->addLogical(1, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9},
                               std::make_shared<sim::ScsiDisk>("volume1", cached::disk("LOGICAL VOLUME 1")));
        sim::attachDriver(adapter, controller);
        storage->addObject("\\\\.\\Scsi1:", adapter);
        Core::SysMod::SetCommandCacheEnabled(false);
    }
    void TearDown() override {
        Core::SysMod::SetCommandCacheEnabled(false);
        plat::test::resetMachine();
    }

    // The cache on, and the controller's adapter with an enabled entry.
    static void cacheOn() {
        Core::SysMod::SetCommandCacheEnabled(true);
        Core::SysMod::SetDeviceCacheDefault(true);
        Core::SysMod::AddDeviceCache(cached::device(cached::kController));
    }

    // Requests the machine received since the last call.
    static size_t sent() {
        const size_t count = plat::test::requestLog().size();
        plat::test::requestLog().clear();
        return count;
    }
};

}  // namespace systemtest
