// The flash tasks' run on the task pool, the final status drawn from them and
// the CPLD check after a deferred controller update.
#include <algorithm>
#include <exception>
#include <string>

#include "os_common/flash/FlashTask.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/image/Decoder.h"
#include "os_common/image/KeyText.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/threads/TaskPool.h"
#include "os_common/threads/TaskQueue.h"
#include "os_dep_windows/threads/CommonThread.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";
constexpr uint32_t kDecoderCycles = 64;

void restoreInterruptHandler()
{
    try {
        FlashTask::removeInterruptHandler();
    } catch (const std::exception&) {
    }
}

} // namespace

Decoder Installer::makeDecoder()
{
    try {
        uint64_t half1 = 0;
        uint64_t half2 = 0;
        if (!decomposeKeyText(makeKeyText(componentBuildNumber), half1, half2)) {
            throw DependencyOrToolException(kSourceFile, __LINE__) << "Failed to decompose key";
        }
        return Decoder(half1, half2, kDecoderCycles, logger_);
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while building firmware image decoder";
    }
}

bool Installer::runTasks(const TaskList& tasks)
{
    FlashTask::installInterruptHandler();
    bool completed = false;
    try {
        TaskQueue queue;
        for (const std::unique_ptr<FlashTask>& task : tasks) {
            queue.push(task.get());
        }
        TaskPool<CommonThread> pool(1, !optionParser_.isSet("force-ignore-timeouts"));
        completed = pool.run(&queue);
    } catch (...) {
        restoreInterruptHandler();
        throw;
    }
    restoreInterruptHandler();
    return completed;
}

int32_t Installer::finalStatus(const TaskList& tasks, std::string& message)
{
    int32_t status = 0;
    message.clear();
    for (const std::unique_ptr<FlashTask>& task : tasks) {
        logger_->print(ComponentLogger::maskEngineeringLog, "%s", task->toString().c_str());
        if (task->status > status) {
            status = task->status;
            message = task->getStatusMessage();
        }
    }
    // An interrupt after a deferred update was queued: that update still
    // takes effect at the next reboot, which the host must be told.
    if (status == FlashTask::FlashingInterruptException::Status &&
        logger_->getCount(ComponentLogger::countRebootNeeded) +
                logger_->getCount(ComponentLogger::countPowerCycleNeeded) >
            0) {
        status = FlashTask::DeferredFlashSuccessWithLogException::Status;
    }
    return status;
}

void Installer::checkCpldRevisions(const TaskList& tasks)
{
    bool powerCycleRequired = false;
    for (const std::unique_ptr<FlashTask>& task : tasks) {
        for (const hal::DeviceBase* device : task->getDevices()) {
            if (!device->isDeviceType(hal::DeviceTypeArrayController)) {
                continue;
            }
            const std::string productId = toUpper(device->getProductId());
            if (std::find(cpldProductIds.begin(), cpldProductIds.end(), productId) == cpldProductIds.end()) {
                continue;
            }
            const std::string revision = device->getCpldRevision();
            logger_->print(ComponentLogger::maskEngineeringLog,
                           "Controller %s CPLD revision: '%s' Available CPLD Revision: '%s'\n", productId.c_str(),
                           revision.c_str(), availableCpldRevision.c_str());
            powerCycleRequired = powerCycleRequired || revision != availableCpldRevision;
        }
    }
    if (!powerCycleRequired) {
        return;
    }
    logger_->print(ComponentLogger::maskEngineeringLog, "AUX Power Cycle is required.\n");
    if (!tryAuxPowerCycle()) {
        logger_->print(ComponentLogger::maskHostLogAndConsole, "\r\nFirmware and CPLD is updated successfully.\r\n");
        logger_->print(ComponentLogger::maskHostLogAndConsole, "Component could not send AUX Power Cycle request.\r\n");
        logger_->print(ComponentLogger::maskHostLogAndConsole, "%s\r\n", manualPowerCycleAdvice.c_str());
    }
}

} // namespace Ostrel
