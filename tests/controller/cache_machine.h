#pragma once
// A simulated controller read for the cache publishers: IDENTIFY CONTROLLER,
// SENSE FEATURE PAGES when announced, SENSE CONTROLLER CACHE CONFIGURATION
// STATUS and SENSE SUBSYSTEM INFORMATION, all through the controller
// pass-through, on a controller with a number of logical drives and the
// attributes the earlier publishers of the read would have left.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "identify_controller.h"
#include "sim/scsi_disk.h"
#include "velk/operations/controller/CacheStatusPublishers.h"

namespace cachetest {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using identifytest::Personality;

constexpr Personality kPersonalities[] = {Personality::FeaturePages, Personality::IdentifyOnly};

struct CacheRead {
    identifytest::ControllerRead base;
    Operations::CacheConfigStatusReply cacheStatus;
    Operations::SubsystemInformationReply subsystemInformation;
};

// A cache the publishers count as active: cache operations supported on a
// controller that is not software RAID.
inline std::vector<Attribute> ActiveCache()
{
    return {{ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, "ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE"},
            {ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_FALSE"}};
}

class CacheController : public identifytest::IdentifiedController {
protected:
    // Builds the machine with `logicalDrives` logical drives, the array
    // controller with the attributes, and reads it.
    static CacheRead ReadCache(sim::CissControllerSettings settings, Personality personality,
                               const std::vector<Attribute>& attributes, uint16_t logicalDrives = 0)
    {
        settings = WithPersonality(std::move(settings), personality);
        plat::test::resetMachine();
        Core::SysMod::SetCommandCacheEnabled(false);
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        auto simulated = std::make_shared<sim::CissController>("ctrl0", settings);
        for (uint16_t n = 0; n < logicalDrives; ++n) {
            sim::ScsiDiskSettings disk;
            disk.identity = {"SIMVEND", "LOGICAL VOLUME", "A100", "S1MV000000" + std::to_string(n), 0};
            disk.blocks = 1u << 20;
            simulated->addLogical(n, {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(n)},
                                  std::make_shared<sim::ScsiDisk>("volume" + std::to_string(n), disk));
        }
        sim::attachDriver(adapter, simulated);
        storage->addObject("\\\\.\\Scsi1:", adapter);

        CacheRead read;
        read.base.controller = Common::shared_ptr<Schema::ArrayController>(new Schema::ArrayController(
            systemtest::cached::device(systemtest::cached::kController), 32, 128, "KEY"));
        Schema::ArrayController& controller = *read.base.controller;
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Send(controller));
        read.base.identify = identify.GetBuffer();
        read.base.pagesAvailable = Operations::AreFeaturePagesSupported(read.base.identify);
        EXPECT_EQ(read.base.pagesAvailable, personality == Personality::FeaturePages);
        GetSenseFeaturePages pages(GetSenseFeaturePages::kAllPages, 0, 0);
        if (read.base.pagesAvailable) {
            EXPECT_TRUE(pages.Send(controller));
        }
        read.base.featurePages = pages.GetBuffer();
        Schema::ArrayController::SetRaidSupportFlags(controller, read.base.identify, read.base.featurePages,
                                                     read.base.pagesAvailable);
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> cacheStatus;
        EXPECT_TRUE(cacheStatus.Send(controller));
        read.cacheStatus = cacheStatus.GetBuffer();
        SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
        EXPECT_TRUE(subsystem.Send(controller));
        read.subsystemInformation = subsystem.GetBuffer();
        for (const Attribute& attribute : attributes) controller.AddAttribute(attribute);
        return read;
    }
};

}  // namespace cachetest
