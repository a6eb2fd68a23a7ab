#include "velk/operations/write/DriveDownloadSteps.h"

#include <string>

#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;

void SendStep(SCSIDevice& device, uint8_t mode, const unsigned char* bytes, uint32_t length,
              const DownloadCommandMaker& make, const DownloadCommandSent& sent, Core::OperationReturn& result)
{
    const std::unique_ptr<ScsiCommand> command = make(mode, bytes, length);
    SendCommandAndPublishStatus(*command, device, result);
    sent(*command);
}

}  // namespace

void SendDownload(SCSIDevice& device, uint8_t mode, const MemoryImage& image, const char* protocol,
                  const DownloadCommandMaker& make, const DownloadCommandSent& sent, Core::OperationReturn& result)
{
    const bool activate = mode == kDownloadAndActivate;
    SendStep(device, activate ? kDeferredDownload : mode, image.bytes, static_cast<uint32_t>(image.size), make, sent,
             result);
    if (activate && result.IsSuccess()) {
        Common::DebugLogMasked(kFlashLog, "Activating firmware %s", protocol);
        SendStep(device, kActivateDeferred, nullptr, 0, make, sent, result);
    }
}

void RefuseDownloadMode(Core::OperationReturn& result)
{
    result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
}

void FinishDownload(Core::Device& device, Core::OperationReturn& result)
{
    Common::DebugLogMasked(kFlashLog, result.IsSuccess() ? "Flash succeeded" : "Flash failed");
    const std::string id = device.GetAttributeText(ATTR_NAME_UNIQUE_ID);
    if (!id.empty()) {
        PublishResultText(result, ATTR_NAME_UNIQUE_ID, id);
    }
}

}  // namespace Operations
