/*
 * Pauses a controller's background activity while at least one guard object for it is alive, and
 * resumes it when the last guard goes. State is keyed by controller id in two shared maps guarded
 * by one mutex. backgroundActivityUsers counts the live guards and backgroundActivityPaused
 * records whether the pause was granted; resumeAll clears both.
 */
#include <cstdint>
#include <map>
#include <string>

#include "os_common/flash/FlashTask.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/threads/CommonLock.h"

namespace Ostrel {

CommonMutex FlashTask::BackgroundActivityControl::backgroundActivityMutex;
std::map<std::string, int32_t> FlashTask::BackgroundActivityControl::backgroundActivityUsers;
std::map<std::string, bool> FlashTask::BackgroundActivityControl::backgroundActivityPaused;

FlashTask::BackgroundActivityControl::BackgroundActivityControl(hal::DeviceBase* controller) : controller_(controller)
{
    if (controller_ == nullptr) {
        return;
    }
    CommonLock lock(&backgroundActivityMutex, true);
    const std::string id = controller_->getId();
    int32_t& count = backgroundActivityUsers[id];
    // The paused flag stays true after the last guard's resume, so the first new guard resets it
    // before deciding whether to pause again.
    if (count == 0) {
        backgroundActivityPaused[id] = false;
    }
    ++count;
    try {
        bool& paused = backgroundActivityPaused[id];
        // A refused pause leaves the flag false, so the next guard for the same id asks again.
        if (!paused) {
            paused = pause();
        }
    } catch (...) {
        // No destructor will run for this object: it holds no pause.
        --count;
        throw;
    }
}

FlashTask::BackgroundActivityControl::~BackgroundActivityControl()
{
    if (controller_ == nullptr) {
        return;
    }
    // Errors are swallowed because a destructor must not throw.
    try {
        CommonLock lock(&backgroundActivityMutex, true);
        int32_t& count = backgroundActivityUsers[controller_->getId()];
        // The check keeps the count at zero when resumeAll has reset it while guards were still
        // alive.
        if (count > 0) {
            --count;
        }
        if (count == 0) {
            resume();
        }
    } catch (...) {
    }
}

void FlashTask::BackgroundActivityControl::resumeAll(hal::StorageApiInterface* storage)
{
    CommonLock lock(&backgroundActivityMutex, true);
    if (storage != nullptr) {
        // A failed resume is not retried: the controller answers as it does
        // to a resume after a refused pause.
        storage->resumeOutstandingPauses();
    }
    for (auto& [id, count] : backgroundActivityUsers) {
        count = 0;
    }
    for (auto& [id, paused] : backgroundActivityPaused) {
        paused = false;
    }
}

bool FlashTask::BackgroundActivityControl::pause()
{
    hal::StorageApiInterface* storage = controller_->getInterface();
    return storage != nullptr && storage->BMIC_PauseBackgroundActivity(controller_->getId());
}

bool FlashTask::BackgroundActivityControl::resume()
{
    hal::StorageApiInterface* storage = controller_->getInterface();
    return storage != nullptr && storage->BMIC_ResumeBackgroundActivity(controller_->getId());
}

} // namespace Ostrel
