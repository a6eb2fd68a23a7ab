#pragma once

#include <cstdint>
#include <string>

#include "os_common/flash/FlashTask.h"

namespace Ostrel {

// Flash task for the devices of one host: controllers, host bus adapters and
// enclosure processors.
class HostFlashTask {
public:
    class FailedPauseHotplugEvents;
    class FailedResumeHotplugEvents;

    virtual ~HostFlashTask() = default;
};

class HostFlashTask::FailedPauseHotplugEvents : public FlashTask::CommandFailureException {
public:
    FailedPauseHotplugEvents(std::string file, int32_t line)
        : CommandFailureException("A failure occurred when pausing hot-plug events on the controller", std::move(file),
                                  line)
    {
    }
};

class HostFlashTask::FailedResumeHotplugEvents : public FlashTask::CommandFailureException {
public:
    FailedResumeHotplugEvents(std::string file, int32_t line)
        : CommandFailureException("A failure occurred when resuming hot-plug events on the controller",
                                  std::move(file), line)
    {
    }
};

} // namespace Ostrel
