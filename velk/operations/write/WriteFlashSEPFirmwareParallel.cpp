#include <memory>
#include <utility>

#include "velk/core/DebugLog.h"
#include "velk/core/Thread.h"
#include "velk/core/ThreadList.h"
#include "velk/operations/write/WriteFlashSEPFirmwareRun.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;

// Runs one flash object's body on a thread of its own. While the thread
// runs, the runner holds itself and so the flash object: an operation thread
// killed while it waits for a batch leaves without waiting, and the
// objects it drops must not be freed under their threads.
class FlashRunner : public Common::Synchronization::Threadable {
public:
    explicit FlashRunner(std::shared_ptr<SEPFlashThreadable> flash) : flash_(std::move(flash)) {}

    // Starts the body on a new thread of the batch. A thread that cannot be
    // started leaves the download to the calling thread.
    static void Start(const std::shared_ptr<SEPFlashThreadable>& flash, Common::Synchronization::ThreadList& batch)
    {
        const std::shared_ptr<FlashRunner> runner = std::make_shared<FlashRunner>(flash);
        runner->self_ = runner;
        Common::Synchronization::Thread* thread = nullptr;
        try {
            thread = new Common::Synchronization::Thread(runner.get());
        } catch (...) {
            runner->self_.reset();
            throw;
        }
        if (thread->GetThreadId() == 0) {
            delete thread;
            runner->self_.reset();
            flash->Run();
            return;
        }
        batch.Add(thread);
    }

    void Run() override { flash_->Run(); }

    // The last thing the thread does with the runner: the runner may be
    // freed here.
    void Finish() override { const std::shared_ptr<FlashRunner> last = std::move(self_); }

private:
    std::shared_ptr<SEPFlashThreadable> flash_;
    std::shared_ptr<FlashRunner> self_;
};

// Starts the downloads, waiting for each full batch before the next starts
// and for the last one at the end. The wait of a killed operation thread
// throws and ends the run: the batch's list, destroyed on the way out,
// catches whatever its own joins throw, and every started thread keeps its
// flash object through its runner, so nothing a running download uses is
// freed under it.
void RunBatches(const SepFlashRun& run)
{
    auto batch = std::make_unique<Common::Synchronization::ThreadList>();
    uint16_t started = 1;
    for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
        FlashRunner::Start(flash, *batch);
        if (run.batchSize != 0 && started % run.batchSize == 0) {
            batch->JoinAll();
            batch = std::make_unique<Common::Synchronization::ThreadList>();
        }
        ++started;
    }
    batch->JoinAll();
}

}  // namespace

void RunParallelFlash(SepFlashRun& run, Core::OperationReturn& result)
{
    Common::DebugLogMasked(kFlashLog, "Parallel flash started");
    RunBatches(run);

    OperationReturnList failures = CollectFailures(run);
    if (failures.size() != 0) {
        PublishFailures(failures, result);
    }

    if (run.targetProductId == kUnknownProductId || !run.reset || !run.record.ShouldReset(result)) {
        // The mode-0xEF download pauses its processor and leaves it paused
        // for the reset; the other modes resume by themselves.
        for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
            if (dynamic_cast<ModeEFSEPFlashThreadable*>(flash.get()) != nullptr) {
                flash->ResumeActivity();
            }
        }
        return;
    }

    SettleBeforeReset(run);
    for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
        flash->Reset();
        flash->ResumeActivity();
    }
    AwaitResetProcessors(run);
    if (run.behindArrayController) {
        for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
            flash->Rediscover();
        }
    }
    failures = CollectFailures(run);
    if (failures.size() != 0) {
        PublishFailures(failures, result);
    }
}

}  // namespace Operations
