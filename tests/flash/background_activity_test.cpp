// The shared pause of a controller's background activity when its pause
// request throws instead of answering.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "os_common/flash/FlashTask.h"
#include "os_common/hal/deviceBase.h"
#include "support/storage_api_double.h"

namespace {

using Ostrel::FlashTask;

// A storage interface whose pause request throws while throwOnPause is set.
class ThrowingPause : public haltest::StorageApiDouble {
public:
    bool BMIC_PauseBackgroundActivity(const std::string& id) override
    {
        if (throwOnPause) {
            throw std::runtime_error("controller gone");
        }
        return StorageApiDouble::BMIC_PauseBackgroundActivity(id);
    }

    bool throwOnPause = false;
};

// A guard whose pause throws was never made, so it gives back its count: the
// next task on the controller is its only holder, pauses it and, leaving,
// resumes it.
TEST(BackgroundActivityControl, APauseThatThrowsGivesBackItsCount)
{
    // No count or mark left by an earlier holder in this process.
    FlashTask::BackgroundActivityControl::resumeAll(nullptr);
    ThrowingPause api;
    hal::DeviceBase controller("C1", &api);

    api.throwOnPause = true;
    EXPECT_THROW(FlashTask::BackgroundActivityControl refused(&controller), std::runtime_error);
    api.throwOnPause = false;
    {
        FlashTask::BackgroundActivityControl next(&controller);
    }
    EXPECT_EQ(api.commandNames(), (std::vector<std::string>{"BMIC_Pause", "BMIC_Resume"}));
}

} // namespace
