// Commands to one logical drive through a controller's BMIC side, and the
// drive maps read out of their replies, on controllers within and beyond 32
// logical and 128 physical drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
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

    void build(Limits limits, std::optional<uint16_t> mapOffset = std::nullopt,
               uint32_t subsystemInformationSize = 2048) {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        sim::CissControllerSettings settings;
        settings.maxLogicalDrives = limits.logical;
        settings.maxPhysicalDrives = limits.physical;
        settings.mapOffset = mapOffset;
        settings.settingsReplies.subsystemInformationSize = subsystemInformationSize;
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

// A first send of an opcode's read that fails, is refused (a UNIT
// ATTENTION, as a controller answers first after a reset) or comes back
// short of its size field keeps no size: the next read sends first again and
// asks the size the controller reports, which the reads after keep.
// On a controller of 64 logical and 256 physical drives, for the
// logical-drive reads and the controller's own.
TEST_F(LogicalDriveCommands, AFirstSendNotAnsweredWholeKeepsNoSize) {
    struct Read {
        const char* command;
        uint8_t opcode;
        uint32_t size;       // what the controller reports
        uint32_t sizeField;  // a short answer moves no byte of it
        std::function<size_t(BMICDevice&)> send;  // the buffer's size after the read
    };
    const auto sent = [](BmicCommand& command, BMICDevice& device, const auto& buffer) {
        command.Send(device);
        return buffer.byte_size();
    };
    const Read reads[] = {
        {"BMIC READ 0x12", 0x12, 2400, 1020,
         [&](BMICDevice& d) { SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> c(1); return sent(c, d, c.GetBuffer()); }},
        {"BMIC READ 0x50", 0x50, 1088, 256,
         [&](BMICDevice& d) { SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> c(1); return sent(c, d, c.GetBuffer()); }},
        {"BMIC READ 0x66", 0x66, 2560, 704,
         [&](BMICDevice& d) { SenseControllerCommand<SenseSubsystemInformationTrait> c; return sent(c, d, c.GetBuffer()); }},
        {"BMIC READ 0xC1", 0xC1, 520, 16,
         [&](BMICDevice& d) { SenseControllerCommand<SenseControllerCacheConfigStatusTrait> c; return sent(c, d, c.GetBuffer()); }},
    };
    struct Failure {
        const char* what;
        sim::FaultAction::Kind kind;
    };
    using Kind = sim::FaultAction::Kind;
    const Failure failures[] = {{"failed", Kind::SystemError}, {"refused", Kind::CheckCondition}, {"short", Kind::ShortAnswer}};
    plat::test::VirtualClockScope virtualClock;  // a refused controller read waits before its repeat
    for (const Read& read : reads) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(std::string(read.command) + ", first send " + failure.what);
            build({64, 256}, std::nullopt, 2560);
            sim::Fault fault;
            fault.match.command = read.command;
            fault.match.nth = 1;
            fault.action.kind = failure.kind;
            fault.action.error = 31;
            fault.action.sense.key = 6;  // UNIT ATTENTION: power on or reset
            fault.action.sense.asc = 0x29;
            fault.action.bytes = read.size - read.sizeField;
            plat::test::faults().add(fault);
            read.send(*bmic);
            ASSERT_FALSE(requests().empty());
            EXPECT_FALSE(requests()[0].fault.empty()) << "the fault hit the first send";

            // (A controller read refused by a UNIT ATTENTION is sent again
            // by the read itself, which learns the size then.)
            plat::test::requestLog().clear();
            EXPECT_EQ(read.send(*bmic), read.size);
            auto log = requests();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().transferLength, read.size);
            EXPECT_EQ(bmic->GetTransferSize(read.opcode), read.size);

            plat::test::requestLog().clear();
            EXPECT_EQ(read.send(*bmic), read.size);
            log = requests();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].transferLength, read.size);
            plat::test::faults().clear();
        }
    }
}

// The reads through the controller that name or version a device: a
// physical drive's identify (its serial number at 52), a logical drive's
// (its unique identifier at 102), the controller's subsystem information
// (its serial numbers), the special inquiry that names a tape drive (its
// revision at 46, its serial number at 284), the bus parameters that name a
// box (its serial number at 268) and the cache configuration status (the
// backup power's version at 243). Each is whole or none: cut 1 or 3 bytes
// short, inside the id or to its first 4 bytes, it fails as a failed read
// does and gives no id.
TEST_F(LogicalDriveCommands, AnIdentityReadCutShortIsNoRead) {
    struct Read {
        const char* command;
        uint32_t asked;
        uint32_t insideId;  // a cut that moves that many bytes ends inside the id
        std::string id;     // as the whole read gives it
        std::function<std::optional<std::string>(BMICDevice&)> read;  // none when the read fails
    };
    const auto idOf = [](BmicCommand& command, BMICDevice& device, const auto& buffer, size_t at,
                         size_t width) -> std::optional<std::string> {
        if (!command.Send(device)) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(buffer.bytes()) + at, width);
    };
    const Read reads[] = {
        {"BMIC READ 0x15", 2560, 60, "S1MD0000005",
         [&](BMICDevice& d) {
             SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 0> c(0);
             return idOf(c, d, c.GetBuffer(), 52, 11);
         }},
        {"BMIC READ 0x10", 512, 105, std::string("\x60\x05\x08\xB1\0\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08", 16),
         [&](BMICDevice& d) {
             SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> c(1);
             return idOf(c, d, c.GetBuffer(), 102, 16);
         }},
        {"BMIC READ 0x66", 2048, 50, std::string(4, '\0'),
         [&](BMICDevice& d) {
             SenseControllerCommand<SenseSubsystemInformationTrait> c;
             return idOf(c, d, c.GetBuffer(), 44, 4);
         }},
        {"BMIC READ 0x92", 802, 48, "A100",
         [&](BMICDevice& d) {
             SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> c(0);
             return idOf(c, d, c.GetBuffer(), 46, 4);
         }},
        {"BMIC READ 0x92", 802, 290, "S1MD0000005",
         [&](BMICDevice& d) {
             SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> c(0);
             return idOf(c, d, c.GetBuffer(), 284, 11);
         }},
        {"BMIC READ 0x65", 1536, 270, std::string(24, '\0'),
         [&](BMICDevice& d) {
             SenseControllerCommand<SenseBusParametersTrait> c;
             return idOf(c, d, c.GetBuffer(), 268, 24);
         }},
        {"BMIC READ 0xC1", 512, 244, std::string(2, '\0'),
         [&](BMICDevice& d) {
             SenseControllerCommand<SenseControllerCacheConfigStatusTrait> c;
             return idOf(c, d, c.GetBuffer(), 243, 2);
         }},
    };
    for (const Read& read : reads) {
        const uint32_t cuts[] = {0, 1, 3, read.asked - read.insideId, read.asked - 4};
        for (const uint32_t cut : cuts) {
            SCOPED_TRACE(std::string(read.command) + " cut by " + std::to_string(cut));
            build({32, 128});
            controller->addPhysical(0, sim::CissDeviceType::SasDrive,
                                    std::make_shared<sim::ScsiDisk>("disk0", disk("SIMDISK")));
            if (cut != 0) {
                sim::Fault fault;
                fault.match.command = read.command;
                fault.action.kind = sim::FaultAction::Kind::ShortAnswer;
                fault.action.bytes = cut;
                plat::test::faults().add(fault);
            }
            const std::optional<std::string> id = read.read(*bmic);
            const auto log = requests();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].transferLength, read.asked);
            EXPECT_EQ(log[0].residual, cut) << "the cut the fault made";
            if (cut == 0) {
                EXPECT_EQ(id, read.id);
            } else {
                EXPECT_EQ(id, std::nullopt);
            }
            plat::test::faults().clear();
        }
    }
}

// Threads that read one controller's status at once (flash tasks and
// enclosure-processor flashes share a controller), the first send of all
// failing: the read whose first send failed takes the record's size, every
// other read the size the controller reports, which stays kept.
TEST_F(LogicalDriveCommands, ThreadsLearnTheReplySizeTogether) {
    build({64, 256});
    sim::Fault fault;
    fault.match.command = "BMIC READ 0x12";
    fault.match.nth = 1;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    std::vector<size_t> sizes(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sizes.size(); ++t) {
        threads.emplace_back([&, t] {
            SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(1);
            if (status.Send(*bmic)) {
                sizes[t] = status.GetBuffer().byte_size();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<size_t>{1536, 2400, 2400, 2400}));
    EXPECT_EQ(bmic->GetTransferSize(0x12), 2400u);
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
