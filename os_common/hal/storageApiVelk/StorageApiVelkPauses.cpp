// The bridge's clean-up of background-activity pauses that no resume took
// back: after a flash thread was killed, each pause the library still counts
// gets its resume, sent the way its pause went.
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/threads/CommonLock.h"
#include "velk/commands/CSMICommand.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/system/ActivityPauses.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteCSMIDevice.h"

namespace hal {

namespace {

bool sendResume(const Core::SysMod::OutstandingPause& pause)
{
    if (pause.route == Core::SysMod::ActivityRoute::CSMI) {
        ConcreteCSMIDevice device(pause.address);
        return CSMIPauseResumeActivity(0).Send(device);
    }
    ConcreteBMICDevice controller(pause.address, 0, 0);
    NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(pause.selector);
    return resume.Send(controller);
}

} // namespace

bool StorageApiVelk::resumeOutstandingPauses()
{
    CommonLock lock(this, true);
    bool resumed = true;
    for (const Core::SysMod::OutstandingPause& pause : Core::SysMod::OutstandingPauses()) {
        for (unsigned n = 0; n < pause.count; ++n) {
            resumed = sendResume(pause) && resumed;
        }
    }
    return resumed;
}

} // namespace hal
