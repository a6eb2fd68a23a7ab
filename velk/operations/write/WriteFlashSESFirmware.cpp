#include "velk/operations/write/WriteFlashSESFirmware.h"

#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "velk/commands/FirmwareChunks.h"
#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/DownloadCapabilityNodes.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/SEPPresenceCheck.h"
#include "velk/operations/write/SingleTransferLimit.h"
#include "velk/operations/write/WriteFlashSESFirmwareFilter.h"
#include "velk/schema/OperationArguments.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kFlashLog = 2;
constexpr int32_t kDefaultTransferSize = 4096;
constexpr int kWaitSeconds = 60;
constexpr int kPingSeconds = 15;
constexpr uint32_t kMaxBufferId = 255;
// The size's maximum outside mode 5.
constexpr uint32_t kMaxImageSize = 0xFFFFFFFF;

constexpr uint8_t kVendorChunks = 1;
constexpr uint8_t kWhole = 5;
constexpr uint8_t kChunksActivated = 7;
constexpr uint8_t kChunksDeferred = 14;
constexpr uint8_t kActivate = 15;
// A mode-14 download followed, when it went through, by an activation.
constexpr uint8_t kDeferredThenActivate = 239;

const uint8_t kModes[] = {kVendorChunks, kWhole, kChunksActivated, kChunksDeferred, kDeferredThenActivate, kActivate};

bool IsChunked(uint8_t mode)
{
    return mode == kVendorChunks || mode == kChunksActivated || mode == kChunksDeferred ||
           mode == kDeferredThenActivate;
}

bool IsKnownMode(uint8_t mode)
{
    return IsChunked(mode) || mode == kWhole || mode == kActivate;
}

// What the visit sends, once its arguments passed.
struct Download {
    uint8_t mode = 0;
    MemoryImage image;
    uint32_t transferSize = 0;
    uint8_t bufferId = 0;
};

// The arguments of the mode, checked for presence and then, where the mode
// uses them, for values one download can carry; nothing when any is refused.
std::optional<Download> ReadArguments(Core::DeviceOperation& operation, Core::OperationReturn& result)
{
    if (!operation.HasArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_WRITE_BUFFER_MODE, &result);
    }
    Download download;
    download.mode = Common::StringToUInt8(operation.GetArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE));
    if (download.mode != kActivate) {
        HasImageArguments(operation, result);
    }
    if (!result.IsSuccess()) {
        return std::nullopt;
    }
    if (IsChunked(download.mode)) {
        const std::optional<uint32_t> transferSize = GuardedTransferSize(
            operation, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, kDefaultTransferSize, 1, result);
        if (!transferSize) {
            return std::nullopt;
        }
        download.transferSize = *transferSize;
    }
    if (IsChunked(download.mode) || download.mode == kWhole) {
        ImageBounds bounds;
        bounds.chunked = IsChunked(download.mode);
        bounds.maxSize = FirmwareChunks::kMaxWriteBufferImage;
        const std::optional<MemoryImage> image = GuardedImage(operation, bounds, result);
        if (!image) {
            return std::nullopt;
        }
        download.image = *image;
    }
    if (operation.HasArgument(ATTR_NAME_SCSI_WRITE_BUFFER_ID)) {
        download.bufferId = Common::StringToUInt8(operation.GetArgument(ATTR_NAME_SCSI_WRITE_BUFFER_ID));
    }
    return download;
}

// The transfer size as given, for the log line of every mode.
int32_t GivenTransferSize(Core::DeviceOperation& operation)
{
    return operation.HasArgument(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE)
               ? Common::StringToInt32(operation.GetArgument(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE))
               : kDefaultTransferSize;
}

// One mode-15 request: no image, buffer 0.
void Activate(SCSIDevice& device, Core::OperationReturn& result)
{
    FlashSESFirmware activation(kActivate, nullptr, 0, 0, 0);
    SendCommandAndPublishStatus(activation, device, result);
}

void Send(const Download& download, SCSIDevice& device, Core::OperationReturn& result)
{
    const auto size = static_cast<uint32_t>(download.image.size);
    if (download.mode == kActivate) {
        Activate(device, result);
        return;
    }
    if (download.mode != kDeferredThenActivate) {
        FlashSESFirmware command(download.mode, download.image.bytes, size, download.transferSize, download.bufferId);
        SendCommandAndPublishStatus(command, device, result);
        return;
    }
    FlashSESFirmware command(kChunksDeferred, download.image.bytes, size, download.transferSize, download.bufferId);
    SendCommandAndPublishStatus(command, device, result);
    if (result.HasAttributeValue(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
        PublishValue(result, ATTR_NAME_ADDITIONAL_STATUS, Common::NumberToString(command.GetSenseInformation()));
        Common::DebugLogMasked(kFlashLog, "ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR");
    }
    if (result.IsSuccess()) {
        Activate(device, result);
    }
}

// Pings every 15 seconds, the first time at once, until the processor
// answers or a minute has gone by.
void WaitForProcessor(SEPPresenceCheck& presence)
{
    Common::DebugLogMasked(kFlashLog, "Waiting for device (max %d seconds)", kWaitSeconds);
    int remaining = kWaitSeconds;
    while (!presence.Ping()) {
        if (remaining < 1) {
            Common::DebugLogMasked(kFlashLog, "WARNING: Device did not answer ping after %d seconds!", kWaitSeconds);
            return;
        }
        Sleep(kPingSeconds * 1000);
        remaining -= kPingSeconds;
    }
}

}  // namespace

WriteFlashSESFirmware::WriteFlashSESFirmware() : Core::DeviceOperation(kRunMask) {}

WriteFlashSESFirmware::~WriteFlashSESFirmware() = default;

std::string WriteFlashSESFirmware::GetName() const
{
    return OPERATION_WRITE_FLASH_SES_FIRMWARE;
}

int WriteFlashSESFirmware::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashSESFirmware::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashSESFirmwareFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashSESFirmware::GetCapability(Common::shared_ptr<Core::Device> device)
{
    const uint32_t limit = SingleTransferLimit(device);
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(DefaultedNumberClass(ATTR_NAME_SCSI_WRITE_BUFFER_ID, kMaxBufferId, 0));
    Common::shared_ptr<Core::Capability> modes = SingleTextClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    const Common::shared_ptr<Core::Capability> address = BufferAddressClass();
    for (const uint8_t mode : kModes) {
        Common::shared_ptr<Core::Capability> instance =
            ValueInstance(Common::NumberToString<unsigned>(mode), false, false);
        if (IsChunked(mode)) {
            instance->AddCapability(
                DefaultedNumberClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, limit, kDefaultTransferSize));
        }
        if (mode != kActivate) {
            instance->AddCapability(address);
            instance->AddCapability(BufferSizeClass(mode == kWhole ? limit : kMaxImageSize));
        }
        modes->AddCapability(instance);
    }
    root->AddCapability(modes);
    return root;
}

Core::OperationReturn WriteFlashSESFirmware::visit(Schema::SEP& sep)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::optional<Download> download = ReadArguments(*this, result);
    if (!download) {
        return result;
    }
    Common::DebugLogMasked(kFlashLog, "Flash started SCSI WRITE BUFFER - mode:0x%02X,ts:%d", download->mode,
                           GivenTransferSize(*this));
    if (IsKnownMode(download->mode)) {
        const Common::shared_ptr<Core::Device> controller = FindParentController(sep.GetSharedThis());
        const bool behindArrayController = controller && !IsHostBusAdapter(*controller);
        // The processor's identity from before the flash, to know it by afterwards.
        SEPPresenceCheck presence(sep.GetSharedThis());
        Send(*download, sep, result);
        if (result.IsSuccess() && behindArrayController) {
            WaitForProcessor(presence);
        }
    } else {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    }
    Common::DebugLogMasked(kFlashLog, result.IsSuccess() ? "Flash succeeded" : "Flash failed");
    PublishValue(result, ATTR_NAME_UNIQUE_ID, sep.GetAttributeText(ATTR_NAME_UNIQUE_ID));
    return result;
}

}  // namespace Operations
