#include "velk/operations/write/WriteFlashSEPFirmwareRun.h"

#include "velk/commands/CISSScan.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Pair.h"
#include "velk/core/Utilities.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/system/SCSIDevice.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;
constexpr unsigned int kSlowResetSettleMs = 2000;

}  // namespace

bool IsSlowResetProduct(const std::string& productId)
{
    for (const char* product : {SepProduct15, SepProduct16, SepProduct26, SepProduct30}) {
        if (productId == product) {
            return true;
        }
    }
    return false;
}

void SettleBeforeReset(const SepFlashRun& run)
{
    if (IsSlowResetProduct(run.targetProductId)) {
        Common::Sleep(kSlowResetSettleMs);
    }
}

void AwaitResetProcessors(const SepFlashRun& run)
{
    Common::DebugLogMasked(kFlashLog, "Waiting for the SEP to come back online after reset");
    Common::Sleep(run.record.postResetDelay);
    if (run.skipRescan || run.rescanDevice == nullptr) {
        return;
    }
    Common::DebugLogMasked(kFlashLog, "Scanning for the devices");
    CISSScan scan;
    scan.Send(*run.rescanDevice);
    Common::DebugLogMasked(kFlashLog, "Scan completed");
}

OperationReturnList CollectFailures(const SepFlashRun& run)
{
    OperationReturnList failures;
    for (const std::shared_ptr<SEPFlashThreadable>& flash : run.flashes) {
        Core::OperationReturn outcome = flash->GetResult();
        if (!outcome.IsSuccess()) {
            failures.push_back(outcome);
        }
    }
    return failures;
}

void PublishFailures(const OperationReturnList& failures, Core::OperationReturn& result)
{
    using Attribute = Common::pair<std::string, Core::AttributeValue>;
    result = Core::OperationReturn(ATTR_VALUE_STATUS_OPERATION_RETURN_LIST);
    Core::AttributePublisher::Publish(
        result, Attribute(ATTR_NAME_OPERATION_RETURN_LIST, Core::AttributeValue(failures)), true);
}

}  // namespace Operations
