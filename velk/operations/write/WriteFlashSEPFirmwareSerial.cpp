#include "velk/core/DebugLog.h"
#include "velk/operations/write/WriteFlashSEPFirmwareRun.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;

}  // namespace

bool RunSerialFlash(SepFlashRun& run)
{
    Common::DebugLogMasked(kFlashLog, "Serial flash started");
    // The latest failure so far decides whether the later processors are reset.
    Core::OperationReturn running(ATTR_VALUE_STATUS_SUCCESS);
    bool allSucceeded = true;
    for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
        flash->PauseActivity();
        flash->Flash();
        Core::OperationReturn outcome = flash->GetResult();
        if (!outcome.IsSuccess()) {
            running = outcome;
            allSucceeded = false;
        }
        if (!run.reset || !run.record.ShouldReset(running)) {
            flash->ResumeActivity();
            continue;
        }
        SettleBeforeReset(run);
        flash->Reset();
        flash->ResumeActivity();
        AwaitResetProcessors(run);
        if (run.behindArrayController) {
            flash->Rediscover();
        }
        if (!flash->GetResult().IsSuccess()) {
            allSucceeded = false;
        }
    }
    return allSucceeded;
}

}  // namespace Operations
