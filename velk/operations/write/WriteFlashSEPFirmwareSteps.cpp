#include "velk/operations/write/WriteFlashSEPFirmwareSteps.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/SepFlashTables.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;
constexpr int64_t kMaxDownloadSize = 0xFFFFFF;
constexpr int64_t kMaxRescanDelaySeconds = UINT32_MAX / 1000;
// Selector bit 0: the hot-plug events pause or resume with the activity.
constexpr uint32_t kWithHotPlugEvents = 1;

constexpr uint8_t kMode7 = 7;
constexpr uint8_t kModeE = 14;
constexpr uint8_t kModeEF = 0xEF;

}  // namespace

FlashProductInfo DefaultFlashProductInfo()
{
    FlashProductInfo record{};
    record.mode = kModeEF;
    record.transferSize = 4096;
    record.postResetDelay = 20;
    record.resetAfterFlashError = 0;
    record.ordering = 0xFF;
    return record;
}

bool ChoiceArgument(Core::DeviceOperation& operation, const char* name)
{
    return !operation.HasArgument(name) || operation.GetArgument(name) == FlagValue(name, true);
}

ImageBounds ProcessorImageBounds()
{
    ImageBounds bounds;
    bounds.chunked = true;
    bounds.maxSize = kMaxDownloadSize;
    return bounds;
}

void CheckRescanDelay(Core::DeviceOperation& operation, Core::OperationReturn& result)
{
    if (!operation.HasArgument(ATTR_NAME_RESCAN_DELAY)) {
        return;
    }
    const int32_t seconds = Common::StringToInt32(operation.GetArgument(ATTR_NAME_RESCAN_DELAY));
    if (seconds < 0 || seconds > kMaxRescanDelaySeconds) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_RESCAN_DELAY, &result);
    }
}

uint32_t RescanDelayMs(Core::DeviceOperation& operation)
{
    return static_cast<uint32_t>(Common::StringToInt32(operation.GetArgument(ATTR_NAME_RESCAN_DELAY))) * 1000u;
}

void PauseBackgroundActivity(BMICDevice& device, bool hotPlug)
{
    Common::DebugLogMasked(kFlashLog, "Issuing pause background activity");
    NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(hotPlug ? kWithHotPlugEvents : 0);
    pause.Send(device);
    Common::DebugLogMasked(kFlashLog, "Pause background activity completed");
}

void ResumeBackgroundActivity(BMICDevice& device, bool hotPlug)
{
    Common::DebugLogMasked(kFlashLog, "Issuing resume background activity");
    NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(hotPlug ? kWithHotPlugEvents : 0);
    resume.Send(device);
    Common::DebugLogMasked(kFlashLog, "Resume background activity completed");
}

std::shared_ptr<SEPFlashThreadable> MakeFlash(const Common::shared_ptr<Core::Device>& sep, const MemoryImage& image,
                                              bool behindArrayController)
{
    FlashProductInfo record = DefaultFlashProductInfo();
    LookupFlashProductInfo(sep, record);
    const std::string productId = GetFlashProductId(sep);
    const uint32_t length = static_cast<uint32_t>(image.size);
    switch (record.mode) {
    case kModeEF:
        return std::make_shared<ModeEFSEPFlashThreadable>(sep, productId, image.bytes, length, behindArrayController);
    case kMode7:
        return std::make_shared<Mode7SEPFlashThreadable>(sep, productId, image.bytes, length, behindArrayController);
    case kModeE:
        return std::make_shared<ModeESEPFlashThreadable>(sep, productId, image.bytes, length, record.transferSize,
                                                         behindArrayController);
    default:
        return nullptr;
    }
}

}  // namespace Operations
