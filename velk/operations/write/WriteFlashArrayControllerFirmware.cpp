#include "velk/operations/write/WriteFlashArrayControllerFirmware.h"

#include <algorithm>
#include <memory>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/ReadFirmwareFile.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kFlashLog = 0x0002;
constexpr uint32_t kSegmentSize = 16384;
// The segment count and index travel as 16-bit numbers.
constexpr uint32_t kMaxSegments = 0xFFFF;
constexpr int64_t kMaxImageSize = static_cast<int64_t>(kMaxSegments) * kSegmentSize;
constexpr uint32_t kImmediateActivation = 2;
constexpr uint32_t kMemoryFlashTimeoutSeconds = 60;

class WriteFlashArrayControllerFirmwareFilter : public Core::Filter {
public:
    // Allowed unless the controller's firmware is locked by encryption.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        if (device && IsFlagTrue(*device, ATTR_NAME_ENCRYPTION_FW_LOCKED)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FW_LOCKED);
        }
        return result;
    }
};

// Count high, index high, count low, index low: CDB bytes 2 to 5.
uint32_t SegmentSelector(uint32_t count, uint32_t index)
{
    return (count >> 8 & 0xFF) << 24 | (index >> 8 & 0xFF) << 16 | (count & 0xFF) << 8 | (index & 0xFF);
}

}  // namespace

WriteFlashArrayControllerFirmware::WriteFlashArrayControllerFirmware() : Core::DeviceOperation(kRunMask) {}

WriteFlashArrayControllerFirmware::~WriteFlashArrayControllerFirmware() = default;

std::string WriteFlashArrayControllerFirmware::GetName() const
{
    return OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE;
}

int WriteFlashArrayControllerFirmware::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashArrayControllerFirmware::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashArrayControllerFirmwareFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashArrayControllerFirmware::GetCapability(
    Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(FirmwareFileClass());
    if (device &&
        device->HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK) &&
        IsFlagTrue(*device, ATTR_NAME_IS_QELM_SUPPORTED)) {
        Common::shared_ptr<Core::Capability> qelm = SingleTextClass(ATTR_NAME_QELM);
        qelm->AddCapability(ValueInstance(ATTR_VALUE_QELM_ENABLE, false, false));
        qelm->AddCapability(ValueInstance(ATTR_VALUE_QELM_DISABLE, true, true));
        root->AddCapability(qelm);
    }
    return root;
}

Core::OperationReturn WriteFlashArrayControllerFirmware::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (HasArgument(ATTR_NAME_BUFFER_ADDRESS) && HasArgument(ATTR_NAME_BUFFER_SIZE)) {
        FlashFromMemory(controller, result);
        return result;
    }
    if (!HasArgument(ATTR_NAME_FIRMWARE_FILE_NAME)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME, &result);
        return result;
    }
    if (auto* device = dynamic_cast<BMICDevice*>(&controller)) {
        FlashFromFile(*device, result);
    }
    return result;
}

void WriteFlashArrayControllerFirmware::FlashFromFile(BMICDevice& device, Core::OperationReturn& result)
{
    int32_t size = 0;
    unsigned char* loaded = nullptr;
    ReadFirmwareFile(GetArgument(ATTR_NAME_FIRMWARE_FILE_NAME), size, loaded, result);
    const std::unique_ptr<unsigned char[]> image(loaded);
    if (!result.IsSuccess()) {
        return;
    }
    if (size > kMaxImageSize) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_FIRMWARE_FILE_NAME, &result);
        return;
    }
    SendUnchecked<PauseBackgroundActivityTrait>(device);
    if (CollectImage(device, image.get(), static_cast<uint32_t>(size), false, result)) {
        SendFlash(device, false, result);
    }
    SendUnchecked<FreeCollectedBufferTrait>(device);
    SendUnchecked<ResumeBackgroundActivityTrait>(device);
}

void WriteFlashArrayControllerFirmware::FlashFromMemory(Schema::ArrayController& controller,
                                                        Core::OperationReturn& result)
{
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const long long address = Common::ParseInt64(GetArgument(ATTR_NAME_BUFFER_ADDRESS));
    const int size = Common::StringToInt32(GetArgument(ATTR_NAME_BUFFER_SIZE));
    if (size < 0 || size > kMaxImageSize) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, &result);
        return;
    }
    if (size == 0) {
        return;
    }
    // No image can lie at address 0 or at an address of the upper half.
    if (address <= 0) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS, &result);
        return;
    }
    auto* device = dynamic_cast<BMICDevice*>(&controller);
    if (device == nullptr) {
        return;
    }
    const auto* image = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
    SendUnchecked<PauseBackgroundActivityTrait>(*device);
    if (CollectImage(*device, image, static_cast<uint32_t>(size), true, result)) {
        SendFlash(*device, true, result);
    }
    SendUnchecked<ResumeBackgroundActivityTrait>(*device);
}

bool WriteFlashArrayControllerFirmware::CollectImage(BMICDevice& device, const unsigned char* image, uint32_t size,
                                                     bool logSegments, Core::OperationReturn& result)
{
    SendUnchecked<FreeCollectedBufferTrait>(device);
    const uint32_t count = (size + kSegmentSize - 1) / kSegmentSize;
    for (uint32_t index = 1; index <= count; ++index) {
        const uint32_t offset = (index - 1) * kSegmentSize;
        const uint32_t length = std::min(kSegmentSize, size - offset);
        SetControllerCommand<CollectBufferTrait> segment(
            Common::copy_ptr<CollectBufferTrait::Record>::FromBytes(image + offset, length),
            SegmentSelector(count, index));
        SendCommandAndPublishStatus(segment, device, result);
        if (logSegments) {
            Common::DebugLogMasked(kFlashLog, "Firmware segment (%u B) %u/%u %s", length, index, count,
                                   result.IsSuccess() ? "transferred" : "failed to transfer");
        }
        if (!result.IsSuccess()) {
            return false;
        }
    }
    return true;
}

void WriteFlashArrayControllerFirmware::SendFlash(BMICDevice& device, bool memoryPath, Core::OperationReturn& result)
{
    const bool immediate = HasArgumentValue(ATTR_NAME_QELM, ATTR_VALUE_QELM_ENABLE);
    NoTransferControllerCommand<FlashControllerFirmwareTrait> flash(immediate ? kImmediateActivation : 0);
    if (memoryPath && !immediate) {
        flash.SetTimeout(kMemoryFlashTimeoutSeconds);
    }
    SendCommandAndPublishStatus(flash, device, result);
}

}  // namespace Operations
