// What ctrl0's simulated controller does with the background activity and
// firmware collection commands the library sends it: pauses nest and a
// resume without a pause is counted; segments are taken in order only, and
// a flash only over a complete collection.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/system/BMICDevice.h"

namespace {

using namespace flashtest;
using Bytes = std::vector<uint8_t>;

class SimulatedFirmwareCommands : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        Load({raidtest::Disk(0)}, {});
        device_ = dynamic_cast<BMICDevice*>(Controller().get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(SimulatedCtrl0());
    }

    template <class Trait>
    bool SendNoData(uint32_t selector = 0)
    {
        NoTransferControllerCommand<Trait> command(selector);
        return command.Send(*device_);
    }

    // Segment `index` of `count`, with `data`.
    bool Collect(uint16_t count, uint16_t index, const Bytes& data)
    {
        const uint32_t selector = (count >> 8) << 24 | (index >> 8) << 16 | (count & 0xFF) << 8 | (index & 0xFF);
        SetControllerCommand<CollectBufferTrait> command(
            Common::copy_ptr<CollectBufferTrait::Record>::FromBytes(data.data(), data.size()), selector);
        return command.Send(*device_);
    }

    // The sense key and ASC of the last command the controller answered.
    static std::pair<uint8_t, uint8_t> LastSense()
    {
        const std::vector<sim::RequestRecord> entries = plat::test::requestLog().entries();
        return entries.empty() ? std::pair<uint8_t, uint8_t>{} : std::pair{entries.back().senseKey, entries.back().asc};
    }

    BMICDevice* device_ = nullptr;
};

TEST_F(SimulatedFirmwareCommands, PausesNestAndAResumeWithoutAPauseIsCounted)
{
    EXPECT_TRUE(SendNoData<PauseBackgroundActivityTrait>(1));
    EXPECT_TRUE(SendNoData<PauseBackgroundActivityTrait>(0));
    EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().pauseDepth, 2u);
    EXPECT_TRUE(SimulatedCtrl0()->backgroundActivity().hotPlugPaused);
    EXPECT_TRUE(SendNoData<ResumeBackgroundActivityTrait>(0));
    EXPECT_TRUE(SimulatedCtrl0()->backgroundActivity().hotPlugPaused);
    EXPECT_TRUE(SendNoData<ResumeBackgroundActivityTrait>(1));
    EXPECT_FALSE(SimulatedCtrl0()->backgroundActivity().hotPlugPaused);
    EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().unmatchedResumes, 0u);
    EXPECT_TRUE(SendNoData<ResumeBackgroundActivityTrait>(0));
    EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().pauseDepth, 0u);
    EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().unmatchedResumes, 1u);
}

TEST_F(SimulatedFirmwareCommands, SegmentsOutOfOrderAndFlashesOverAnIncompleteCollectionAreRefused)
{
    const Bytes first = Image(16384, 1);
    const Bytes second = Image(16384, 2);
    const Bytes last = Image(77, 3);
    constexpr std::pair<uint8_t, uint8_t> kInvalidField{0x05, 0x24};
    constexpr std::pair<uint8_t, uint8_t> kLengthError{0x05, 0x1A};
    constexpr std::pair<uint8_t, uint8_t> kSequenceError{0x05, 0x2C};

    EXPECT_TRUE(SendNoData<FreeCollectedBufferTrait>());
    EXPECT_FALSE(SendNoData<FlashControllerFirmwareTrait>());  // nothing collected
    EXPECT_EQ(LastSense(), kSequenceError);
    EXPECT_FALSE(Collect(3, 2, second));  // the collection starts at 1
    EXPECT_EQ(LastSense(), kInvalidField);
    EXPECT_FALSE(Collect(3, 1, last));  // only the last segment is short
    EXPECT_EQ(LastSense(), kLengthError);
    EXPECT_TRUE(Collect(3, 1, first));
    EXPECT_FALSE(Collect(3, 3, last));  // segment 2 skipped
    EXPECT_EQ(LastSense(), kInvalidField);
    EXPECT_FALSE(Collect(4, 2, second));  // another count
    EXPECT_EQ(LastSense(), kInvalidField);
    EXPECT_TRUE(Collect(3, 2, second));
    EXPECT_FALSE(SendNoData<FlashControllerFirmwareTrait>());  // segment 3 missing
    EXPECT_EQ(LastSense(), kSequenceError);
    EXPECT_TRUE(Collect(3, 3, last));
    EXPECT_TRUE(SendNoData<FlashControllerFirmwareTrait>(2));

    Bytes image = first;
    image.insert(image.end(), second.begin(), second.end());
    image.insert(image.end(), last.begin(), last.end());
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), image);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().flashSelector(), 2u);
    // A free empties the collection, not the pending image.
    EXPECT_TRUE(SendNoData<FreeCollectedBufferTrait>());
    EXPECT_FALSE(SendNoData<FlashControllerFirmwareTrait>());
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), image);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().flashes(), 1u);
}

}  // namespace
