// A controller's "cache" in a machine description: the sample machine with
// it added to ctrl0 answers the cache configuration status, the cache RAM
// information and the SSD caching identify bytes with the described values,
// and a key or a value the description does not allow is named by its path.

#include <gtest/gtest.h>

#include "described_controller.h"
#include "system/cached_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/ArrayController.h"

namespace {

class CacheDescription : public ::testing::Test {
protected:
    void TearDown() override
    {
        plat::test::resetMachine();
        std::filesystem::remove(path_);
    }

    bool Load(const std::string& cache, std::string* error)
    {
        return describedtest::LoadSampleWith("cache", cache, path_, error);
    }

    const std::filesystem::path path_ = describedtest::ScratchDescription("cache_machine");
};

TEST_F(CacheDescription, TheControllerAnswersWithTheDescribedValues)
{
    std::string error;
    ASSERT_TRUE(Load(R"({"ssdCaching": 129, "ssdCachingVersion": 2, "status": 65537, "totalCacheSize": 512,
                         "batteryPacks": 2, "cacheBoard": true, "sizeShift": 3, "defaultReadPercent": 25,
                         "canRecoverCacheModule": true, "dirtyCache": true, "cacheMemoryUsed": 4096,
                         "algorithms": [{"type": 1, "fixedHeaderSize": 300}], "memoryTransferRate": 1600})",
                     &error))
        << error;
    Schema::ArrayController controller(systemtest::cached::device(systemtest::cached::kController), 32, 128, "KEY");

    SenseControllerCommand<IdentifyControllerTrait> identify;
    ASSERT_TRUE(identify.Send(controller));
    EXPECT_EQ(Operations::ReplyByte(identify.GetBuffer(), 124), 129);
    EXPECT_EQ(Operations::ReplyByte(identify.GetBuffer(), 125), 2);

    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
    ASSERT_TRUE(status.Send(controller));
    const auto& reply = status.GetBuffer();
    EXPECT_EQ(Operations::ReplyWord(reply, 32), 65537u);
    EXPECT_EQ(Operations::ReplyShort(reply, 38), 512);
    EXPECT_EQ(Operations::ReplyShort(reply, 40), 2);
    EXPECT_EQ(Operations::ReplyByte(reply, 210), 1);
    EXPECT_EQ(Operations::ReplyByte(reply, 217), 3);
    EXPECT_EQ(Operations::ReplyByte(reply, 226), 25);
    EXPECT_EQ(Operations::ReplyByte(reply, 230), 0x20);
    EXPECT_EQ(Operations::ReplyByte(reply, 250), 1);

    SenseControllerCacheRamInfo cacheRam(0);
    ASSERT_TRUE(cacheRam.Send(controller));
    const auto& ram = cacheRam.GetBuffer();
    EXPECT_EQ(Operations::ReplyShort(ram, 0), 16);
    EXPECT_EQ(Operations::ReplyWord(ram, 3), 4096u);
    EXPECT_EQ(Operations::ReplyByte(ram, 11), 1);
    EXPECT_EQ(Operations::ReplyShort(ram, 13), 300);
    // The configuration status fields are not part of this information.
    EXPECT_EQ(Operations::ReplyWord(ram, 32), 0u);

    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    ASSERT_TRUE(subsystem.Send(controller));
    EXPECT_EQ(Operations::ReplyShort(subsystem.GetBuffer(), 1258), 1600);
}

TEST_F(CacheDescription, WhatTheDescriptionDoesNotAllowIsNamedByItsPath)
{
    const struct {
        const char* cache;
        const char* path;
    } cases[] = {
        {R"({"batteryPack": 1})", "cache/batteryPack"},
        {R"({"sizeShift": 32})", "cache/sizeShift"},
        {R"({"currentReadPercent": 101})", "cache/currentReadPercent"},
        {R"({"algorithms": [{"kind": 1}]})", "cache/algorithms/0/kind"},
        {R"({"claimedCacheRamLength": 65536})", "cache/claimedCacheRamLength"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Load(c.cache, &error)) << c.cache;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

}  // namespace
