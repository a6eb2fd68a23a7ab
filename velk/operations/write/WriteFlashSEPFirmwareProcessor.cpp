// The flash of one processor, visited itself, in the calling thread.

#include <cstdint>
#include <memory>
#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Pair.h"
#include "velk/core/Utilities.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/ReadFirmwareFile.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#include "velk/operations/write/WriteFlashSEPFirmwareSteps.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kFlashLog = 0x0002;
constexpr unsigned int kReturnPollMs = 15000;
constexpr unsigned int kReturnLimitSeconds = 60;

bool HasStatus(const Core::OperationReturn& result, const char* status)
{
    return result.HasAttributeValue(ATTR_NAME_STATUS, status);
}

// Waits for a reset processor to answer on its controller again: asked at
// once and then every 15 seconds for at most 60 seconds.
void AwaitReturn(SEPFlashThreadable& flash)
{
    Common::DebugLogMasked(kFlashLog, "Waiting for the SEP to come back online after reset");
    unsigned int waited = 0;
    while (!flash.Rediscover()) {
        if (waited >= kReturnLimitSeconds) {
            Common::DebugLogMasked(kFlashLog, "WARNING: Device did not answer ping after 60 seconds!");
            return;
        }
        Common::Sleep(kReturnPollMs);
        waited += kReturnPollMs / 1000;
    }
}

// A processor the flash may not take is refused as not supported, with the
// reason its availability gives, before anything is sent: an answer of
// success would tell the caller of a flash that never happened.
void RefuseUnflashable(const Common::shared_ptr<Core::Device>& sep, Core::OperationReturn& result)
{
    const char* reason = !IsSEPFlashable(sep)            ? ATTR_VALUE_UNAVAILABLE_REASON_SEP_NOT_FLASHABLE
                         : !IsSEPAtMinimumRevision(sep) ? ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION
                                                        : nullptr;
    if (reason != nullptr) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
        Core::AttributePublisher::Publish(
            result, Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNAVAILABLE_REASON,
                                                                    Core::AttributeValue(std::string(reason))),
            false);
    }
}

// The download and, where chosen, the activation of one processor; its
// outcome replaces the result.
void FlashOne(SEPFlashThreadable& flash, bool reset, bool behindArrayController, Core::OperationReturn& result)
{
    flash.PauseActivity();
    flash.Flash();
    result = flash.GetResult();
    if (dynamic_cast<ModeEFSEPFlashThreadable*>(&flash) != nullptr && reset) {
        if (result.IsSuccess() || HasStatus(result, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
            flash.Reset();
            result = flash.GetResult();
        }
        if ((behindArrayController && result.IsSuccess()) || HasStatus(result, ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR)) {
            AwaitReturn(flash);
            result = flash.GetResult();
        }
    }
    flash.ResumeActivity();
}

// The flash of one visited processor with the operation's choices.
class ProcessorFlash {
public:
    ProcessorFlash(const Common::shared_ptr<Core::Device>& sep, bool reset, bool behindArrayController)
        : sep_(sep), reset_(reset), behindArrayController_(behindArrayController)
    {
    }

    // The memory path: the image stays the caller's.
    void FlashSEPFromBuffer(const MemoryImage& image, Core::OperationReturn& result) { FlashImage(image, result); }

    // The file path: the whole file in a buffer of its own, freed afterwards.
    void FlashSEPFromFile(const std::string& fileName, Core::OperationReturn& result)
    {
        MemoryImage image;
        unsigned char* bytes = nullptr;
        ReadFirmwareFile(fileName, image.size, bytes, result);
        const std::unique_ptr<unsigned char[]> loaded(bytes);
        image.bytes = bytes;
        if (result.IsSuccess() && image.size > ProcessorImageBounds().maxSize) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_FIRMWARE_FILE_NAME, &result);
        }
        FlashImage(image, result);
    }

private:
    // While the result is a success, the processor is flashed by the flash
    // object of its product's mode.
    void FlashImage(const MemoryImage& image, Core::OperationReturn& result)
    {
        if (!result.IsSuccess()) {
            return;
        }
        Common::DebugLogMasked(kFlashLog, "Flash started");
        if (const std::shared_ptr<SEPFlashThreadable> flash = MakeFlash(sep_, image, behindArrayController_)) {
            FlashOne(*flash, reset_, behindArrayController_, result);
        }
    }

    Common::shared_ptr<Core::Device> sep_;
    bool reset_;
    bool behindArrayController_;
};

}  // namespace

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::SEP& sep)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> device = sep.GetSharedThis();
    const Common::shared_ptr<Core::Device> controller = FindParentController(device);
    const bool behindArrayController =
        !controller || !controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    const bool pauseHotPlug = ChoiceArgument(*this, ATTR_NAME_DISABLE_HOTPLUG_EVENTS);
    ProcessorFlash flash(device, ChoiceArgument(*this, ATTR_NAME_RESET_SEP), behindArrayController);

    const bool fromMemory = HasArgument(ATTR_NAME_BUFFER_ADDRESS) && HasArgument(ATTR_NAME_BUFFER_SIZE);
    MemoryImage image;
    if (fromMemory) {
        image = GuardedImage(*this, ProcessorImageBounds(), result).value_or(MemoryImage{});
    } else if (!HasArgument(ATTR_NAME_FIRMWARE_FILE_NAME)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME, &result);
    }
    if (result.IsSuccess()) {
        RefuseUnflashable(device, result);
    }

    const bool holdsActivity = result.IsSuccess() && behindArrayController;
    if (holdsActivity) {
        PauseBackgroundActivity(sep, pauseHotPlug);
    }
    if (result.IsSuccess()) {
        if (fromMemory) {
            flash.FlashSEPFromBuffer(image, result);
        } else {
            flash.FlashSEPFromFile(GetArgument(ATTR_NAME_FIRMWARE_FILE_NAME), result);
        }
    }
    // Resumed whenever paused, whatever the outcome.
    if (holdsActivity) {
        ResumeBackgroundActivity(sep, pauseHotPlug);
    }
    return result;
}

}  // namespace Operations
