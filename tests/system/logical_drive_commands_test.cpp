// Commands to one logical drive through a controller's BMIC side, and the
// drive maps read out of their replies, on controllers within and beyond 32
// logical and 128 physical drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cached_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/LogicalDriveCommand.h"
#include "velk/system/ConcreteBMICDevice.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;

// The maps these tests read, as the simulated controller fills them: data
// and spare drives of the configuration, failed drives and active spares of
// the status.
using DataDrives = DriveMaps::LogicalDriveConfigMap46;
using SpareDrives = DriveMaps::LogicalDriveConfigMap52;
using FailedDrives = DriveMaps::LogicalDriveStatusMap1;
using ActiveSpares = DriveMaps::LogicalDriveStatusMap494;

struct Limits {
    uint16_t logical;
    uint16_t physical;
};

// One controller of the given limits with logical drive 1 made of data
// drives 0, 5, 127, 128 and 300, spare 129, failed drive 5 and the spare
// active, the array accelerator not serving it.
class LogicalDriveCommands : public ::testing::Test {
protected:
    void TearDown() override { plat::test::resetMachine(); }

    void build(Limits limits, std::optional<uint16_t> mapOffset = std::nullopt) {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.maxLogicalDrives = limits.logical;
        settings.maxPhysicalDrives = limits.physical;
        settings.mapOffset = mapOffset;
        controller = std::make_shared<sim::CissController>("ctrl0", settings);
        controller->addLogical(1, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                               std::make_shared<sim::ScsiDisk>("volume1", disk("LOGICAL VOLUME 1")));
        controller->setMembers(1, {{0, 5, 127, 128, 300}, {129}, {129}, {5}, std::nullopt});
        sim::CissLogicalDriveLayout layout;
        layout.acceleratorDisabled = true;
        controller->setLayout(1, layout);
        sim::attachDriver(adapter, controller);
        storage->addObject("\\\\.\\Scsi1:", adapter);
        Core::SysMod::SetCommandCacheEnabled(false);
        bmic = std::make_unique<ConcreteBMICDevice>(device(kController), limits.logical, limits.physical);
        plat::test::requestLog().clear();
    }

    static std::vector<size_t> bitsOf(const DriveMap& map) {
        std::vector<size_t> bits;
        for (size_t i = 0; i < map.GetBitCount(); ++i) {
            if (map.IsBitSet(i)) bits.push_back(i);
        }
        return bits;
    }

    std::shared_ptr<sim::CissController> controller;
    std::unique_ptr<ConcreteBMICDevice> bmic;
};

// The first read of an opcode learns the reply size on a controller beyond
// the legacy limits (a first send, then the real one with a buffer of the
// reply's size); later reads send once. Within the limits no first send is made.
TEST_F(LogicalDriveCommands, ReadsLearnTheReplySizeOncePerOpcode) {
    struct Case {
        Limits limits;
        size_t firstSends;
        size_t configSize;
        size_t statusSize;
    } cases[] = {
        {{32, 128}, 1, 1024, 1536},
        {{64, 128}, 2, 1024, 1536},                          // nothing appended: the record's own size
        {{32, 129}, 2, 1024 + 2 * 17, 1536 + 3 * 17 + 3 * 129},
        {{64, 512}, 2, 1024 + 2 * 64, 1536 + 3 * 64 + 3 * 512},
    };
    for (const Case& c : cases) {
        build(c.limits);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(1);
        ASSERT_TRUE(config.Execute(*bmic)) << c.limits.physical;
        EXPECT_EQ(requests().size(), c.firstSends) << c.limits.physical;
        EXPECT_EQ(config.GetBuffer().byte_size(), c.configSize) << c.limits.physical;
        EXPECT_EQ(bmic->GetTransferSize(0x50), c.configSize);

        plat::test::requestLog().clear();
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(1);
        ASSERT_TRUE(status.Execute(*bmic));
        EXPECT_EQ(status.GetBuffer().byte_size(), c.statusSize) << c.limits.physical;
        EXPECT_EQ(requests().size(), c.firstSends);

        plat::test::requestLog().clear();
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> again(1);
        ASSERT_TRUE(again.Send(*bmic));
        EXPECT_EQ(again.GetBuffer().byte_size(), c.statusSize);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].command, "BMIC READ 0x12");
        EXPECT_EQ(log[0].dataIn.length, c.statusSize);
    }
}

// The maps of the configuration and status replies list the drives the
// controller reports, as far as the map reaches.
TEST_F(LogicalDriveCommands, MapsListTheLogicalDrivesDrives) {
    struct Case {
        Limits limits;
        std::vector<size_t> data;
        std::vector<size_t> spares;  // drive 129 exists from a limit of 130 on
        size_t bits;
    } cases[] = {
        {{32, 128}, {0, 5, 127}, {}, 128},
        {{64, 129}, {0, 5, 127, 128}, {}, 136},
        {{64, 512}, {0, 5, 127, 128, 300}, {129}, 512},
    };
    for (const Case& c : cases) {
        build(c.limits);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(1);
        ASSERT_TRUE(config.Execute(*bmic));
        const DataDrives data(*bmic, config.GetBuffer());
        EXPECT_EQ(data.GetBitCount(), c.bits);
        EXPECT_EQ(bitsOf(data), c.data) << c.limits.physical;
        const SpareDrives spares(*bmic, config.GetBuffer());
        EXPECT_EQ(bitsOf(spares), c.spares);

        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(1);
        ASSERT_TRUE(status.Execute(*bmic));
        EXPECT_EQ(bitsOf(FailedDrives(*bmic, status.GetBuffer())), std::vector<size_t>{5});
        EXPECT_EQ(bitsOf(ActiveSpares(*bmic, status.GetBuffer())), c.spares);
    }
}


// The controller's own reads carry their maps and arrays in the layout its
// limits choose: read through the pass-through, the first read learns the
// grown size, and the maps read out of the reply lie inside it.
TEST_F(LogicalDriveCommands, ControllerReadsGrowBeyondTheLegacyLimits) {
    struct Case {
        Limits limits;
        std::optional<uint16_t> mapOffset;
        size_t busSize;
        std::vector<size_t> busDrives;
        size_t maintenanceBytes;
        size_t cacheSize;
        std::vector<size_t> cachedDrives;
        size_t surfaceSize;
        size_t surfaceWords;
        size_t surfaceDWords;
    } cases[] = {
        {{32, 128}, {}, 1536, {0, 5, 127}, 128, 512, {1}, 8192, 0, 32},
        {{32, 129}, {}, 1536 + 17, {0, 5, 127, 128}, 129, 512, {1}, 8192, 0, 32},
        {{64, 128}, {}, 1536, {0, 5, 127}, 128, 512 + 8, {1}, 8192 + 15 * 64, 64, 64},
        {{64, 512}, {}, 1536 + 64, {0, 5, 127, 128, 300}, 512, 512 + 8, {1}, 8192 + 15 * 64, 64, 64},
        {{64, 512}, uint16_t{0xFFFF}, 1536 + 64, {}, 512, 512 + 8, {}, 8192 + 15 * 64, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits.logical << "/" << c.limits.physical);
        build(c.limits, c.mapOffset);
        for (uint16_t number : {0, 5, 127, 128, 300}) {
            controller->addPhysical(number, sim::CissDeviceType::SasDrive,
                                    std::make_shared<sim::ScsiDisk>("bay" + std::to_string(number), disk("SIMSAS")));
        }

        SenseControllerCommand<SenseBusParametersTrait> bus;
        ASSERT_TRUE(bus.Send(*bmic));
        EXPECT_EQ(bus.GetBuffer().byte_size(), c.busSize);
        const DriveMaps::BusParametersMap200 present(*bmic, bus.GetBuffer());
        EXPECT_EQ(bitsOf(present), c.busDrives);

        SenseControllerCommand<SenseMaintenanceTrait> maintenance;
        ASSERT_TRUE(maintenance.Send(*bmic));
        const DriveMaps::MaintenanceBytes8 perDrive(*bmic, maintenance.GetBuffer());
        EXPECT_EQ(perDrive.GetBitCount(), c.maintenanceBytes);
        EXPECT_EQ(perDrive.IsIndirect(), c.limits.physical > 128);

        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> cache;
        ASSERT_TRUE(cache.Send(*bmic));
        EXPECT_EQ(cache.GetBuffer().byte_size(), c.cacheSize);
        const DriveMaps::CacheConfigStatusLogicalDriveMap0 cached(*bmic, cache.GetBuffer());
        EXPECT_EQ(cached.GetBitCount(), c.limits.logical);
        EXPECT_EQ(bitsOf(cached), c.cachedDrives);

        SenseControllerCommand<SenseSurfaceStatusTrait> surface;
        ASSERT_TRUE(surface.Send(*bmic));
        EXPECT_EQ(surface.GetBuffer().byte_size(), c.surfaceSize);
        const DriveMaps::SurfaceStatusBytes1442 bytes(*bmic, surface.GetBuffer());
        EXPECT_EQ(bytes.GetBitCount(), c.limits.logical);
        const DriveMaps::SurfaceStatusBytesOrWords1230 words(*bmic, surface.GetBuffer());
        EXPECT_EQ(words.GetBitCount(), c.surfaceWords);
        const DriveMaps::SurfaceStatusDWords270 dwords(*bmic, surface.GetBuffer());
        EXPECT_EQ(dwords.GetBitCount(), c.surfaceDWords);
        const DriveMaps::SurfaceStatusDWords590 last(*bmic, surface.GetBuffer());
        EXPECT_EQ(last.GetBitCount(), c.surfaceDWords);
        EXPECT_EQ(bmic->GetTransferSize(0x70), c.surfaceSize);
    }
}

// Offset fields that point past the reply, or make a map run past its end,
// leave the maps empty and the reads intact.
TEST_F(LogicalDriveCommands, HostileOffsetsGiveEmptyMaps) {
    for (uint16_t offset : {uint16_t{0xFFFF}, uint16_t{1024 + 2 * 64 - 63}, uint16_t{1152}}) {
        build({64, 512}, offset);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(1);
        ASSERT_TRUE(config.Execute(*bmic));
        ASSERT_EQ(config.GetBuffer().byte_size(), 1024u + 2 * 64);
        const DataDrives data(*bmic, config.GetBuffer());
        EXPECT_EQ(data.GetSize(), 64u);
        EXPECT_TRUE(bitsOf(data).empty()) << offset;
        EXPECT_FALSE(data.IsBitSet(0xFFFF));
    }
}

// The drive number's low byte in the unit byte, its high byte in the
// index-high byte, selector 0; a number past the controller's limit is refused.
TEST_F(LogicalDriveCommands, TheDriveNumberAddressesTheCommand) {
    build({1024, 128});
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(0x0102);
    EXPECT_TRUE(identify.Execute(*bmic));
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> named(1);
    EXPECT_TRUE(named.Execute(*bmic));
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);  // no size field: no first send
    EXPECT_EQ(log[0].command, "BMIC READ 0x10");
    EXPECT_EQ(std::vector<uint8_t>(log[0].cdb.begin(), log[0].cdb.begin() + 10),
              (std::vector<uint8_t>{0x26, 0x02, 0, 0, 0, 0, 0x10, 0x02, 0x00, 0x01}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(named.GetBuffer().bytes()) + 30), "LOGICAL DRIVE 1");
    EXPECT_EQ(named.GetBuffer().bytes()[102], 0x60);

    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> past(1024);
    EXPECT_FALSE(past.Send(*bmic));
    EXPECT_EQ(past.GetScsiStatus(), 2);
    EXPECT_EQ(past.GetSenseKey(), 5);
    EXPECT_EQ(past.GetASC(), 0x24);
}

// A controller side whose first reply fills the whole buffer with 0xEE and
// reports a size at 1020; later sends change nothing.
class ReportingSize : public BMICDevice {
public:
    explicit ReportingSize(uint32_t reported) : reported_(reported) {}
    uint16_t GetMaxLogicalDrives() override { return 64; }
    uint16_t GetMaxPhysicalDrives() override { return 128; }
    bool Execute(BmicCommand& command) override {
        auto& request = *command.GetRequest();
        lengths.push_back(request.u32DataLength);
        if (lengths.size() == 1) {
            auto* data = static_cast<uint8_t*>(request.pData);
            std::fill(data, data + request.u32DataLength, 0xEE);
            std::memcpy(data + 1020, &reported_, 4);
        }
        return true;
    }
    uint32_t GetTransferSize(uint8_t opcode) override { return sizes[opcode]; }
    void SetTransferSize(uint8_t opcode, uint32_t size) override { sizes[opcode] = size; }

    std::vector<uint32_t> lengths;
    std::map<uint8_t, uint32_t> sizes;

private:
    uint32_t reported_;
};

// The size a reply reports is used up to what the command block's 16-bit
// length carries; a grown buffer starts zero-filled, a kept one is not shrunk.
TEST(LogicalDriveReplySize, TheReportedSizeIsCappedAndAGrownBufferZeroFilled) {
    struct Case {
        uint32_t reported;
        uint32_t stored;
        uint32_t buffer;
    } cases[] = {{0, 1536, 1536}, {800, 800, 1536}, {1536, 1536, 1536}, {4000, 4000, 4000},
                 {0xFFFFFFFF, 0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        ReportingSize controller(c.reported);
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(7);
        EXPECT_TRUE(status.Execute(controller));
        EXPECT_EQ(controller.lengths, (std::vector<uint32_t>{1536, c.buffer})) << c.reported;
        EXPECT_EQ(controller.sizes[0x12], c.stored) << c.reported;
        ASSERT_EQ(status.GetBuffer().byte_size(), c.buffer);
        const uint8_t* bytes = status.GetBuffer().bytes();
        const bool grown = c.buffer > 1536;
        EXPECT_EQ(std::count(bytes, bytes + c.buffer, grown ? 0 : 0xEE), grown ? c.buffer : 1536 - 4) << c.reported;
    }
}

// A configuration written goes out whole, once, whatever the controller's limits.
TEST_F(LogicalDriveCommands, SetConfigurationSendsTheGivenRecord) {
    build({64, 512});
    DriveMaps::LogicalDriveConfigReply record = DriveMaps::LogicalDriveConfigReply::ZeroFilled(1024);
    record.bytes()[10] = 1;
    record.bytes()[1023] = 0xA5;
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(3, record);
    EXPECT_TRUE(set.Execute(*bmic));
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "BMIC WRITE 0x51");
    EXPECT_EQ(log[0].dataOut.length, 1024u);
    EXPECT_EQ(log[0].dataOut.crc32, sim::Payload::of(std::span<const uint8_t>(record.bytes(), 1024)).crc32);
    EXPECT_EQ(set.GetRequest()->u32Direction, 2u);
}

}  // namespace
