#include "velk/operations/write/WriteFlashSEPFirmware.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/WriteFlashSEPFirmwareFilter.h"
#include "velk/operations/write/WriteFlashSEPFirmwareRun.h"
#include "velk/operations/write/WriteFlashSEPFirmwareSteps.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr int kRunMask = 7;
// The batch size of a slowly resetting product's parallel run.
constexpr uint16_t kSlowResetBatchSize = 8;

bool IsBladeSwitchProduct(const std::string& productId)
{
    return productId == SepProduct10 || productId == SepProduct13 || productId == SepProduct14;
}

// Families whose controllers are not rescanned after a reset.
bool SkipsRescan(const Core::Device& device)
{
    for (const char* family :
         {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL,
          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE}) {
        if (device.HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family)) {
            return true;
        }
    }
    return false;
}

Core::DeviceFinder ProcessorFinder(const DevicePtr& start)
{
    Core::DeviceFinder finder(start);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_SEP))));
    return finder;
}

uint16_t NumberAttribute(const DevicePtr& device, const char* name)
{
    unsigned short value = 0;
    Common::StringToUInt16(value, device->GetAttributeText(name));
    return value;
}

// The run's sort: a bubble sort that swaps every pair not strictly in
// order, so that processors with equal values change places.
void SortTargets(std::vector<DevicePtr>& targets, const char* name, bool ascending)
{
    const std::size_t count = targets.size();
    for (std::size_t pass = 1; pass < count; ++pass) {
        for (std::size_t i = 0; i + pass < count; ++i) {
            const uint16_t earlier = NumberAttribute(targets[i], name);
            const uint16_t later = NumberAttribute(targets[i + 1], name);
            const bool inOrder = ascending ? earlier < later : later < earlier;
            if (!inOrder) {
                std::swap(targets[i], targets[i + 1]);
            }
        }
    }
}

// The flash of the processors below a controller or adapter.
class BelowControllerFlash {
public:
    BelowControllerFlash(Core::DeviceOperation& operation, const DevicePtr& visited)
        : operation_(operation), visited_(visited)
    {
    }

    Core::OperationReturn FlashBelowController(BMICDevice* pauseDevice, SCSIDevice& rescanDevice);

private:
    void CheckArguments(Core::OperationReturn& result);
    void SelectByProductId(const std::string& productId);
    void SelectByUniqueIds(Core::OperationReturn& result);
    uint16_t BatchSize();
    void OrderTargets(const FlashProductInfo& record);

    Core::DeviceOperation& operation_;
    DevicePtr visited_;
    std::vector<DevicePtr> targets_;
    // The first selected processor's flash product id.
    std::string targetProductId_ = kUnknownProductId;
};

void BelowControllerFlash::CheckArguments(Core::OperationReturn& result)
{
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE}) {
        if (!operation_.HasArgument(name)) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, &result);
        }
    }
    const bool uniqueIdGiven = operation_.HasArgument(ATTR_NAME_UNIQUE_ID);
    const bool productIdGiven = operation_.HasArgument(ATTR_NAME_PRODUCT_ID);
    const bool productIdKnown = productIdGiven && operation_.GetArgument(ATTR_NAME_PRODUCT_ID) != kUnknownProductId;
    if (!uniqueIdGiven && !productIdGiven) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PRODUCT_ID, &result);
    }
    if (!uniqueIdGiven && !productIdKnown) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID, &result);
    }
    if (uniqueIdGiven && productIdKnown) {
        const std::string reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION;
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        Core::AttributePublisher::Publish(
            result, Attribute(ATTR_NAME_OPERATION_FAILURE_REASON, Core::AttributeValue(reason)), false);
    }
    if (result.IsSuccess()) {
        GuardedImage(operation_, ProcessorImageBounds(), result);
    }
    if (result.IsSuccess()) {
        CheckRescanDelay(operation_, result);
    }
}

void BelowControllerFlash::SelectByProductId(const std::string& productId)
{
    Core::DeviceFinder::DeviceList found;
    ProcessorFinder(visited_).FindAll(found, 2);
    for (const DevicePtr& sep : found) {
        if (sep->HasAttributeValue(ATTR_NAME_PRODUCT_ID, productId) || GetFlashProductId(sep) == productId) {
            targets_.push_back(sep);
        }
    }
    if (!targets_.empty()) {
        targetProductId_ = GetFlashProductId(targets_.front());
    }
}

void BelowControllerFlash::SelectByUniqueIds(Core::OperationReturn& result)
{
    // Every entry of the name counts, whatever its action code (the codes
    // tell entries apart only when an identical one is added again); a
    // processor named twice is flashed once.
    for (auto it = operation_.BeginArguments(); it != operation_.EndArguments() && result.IsSuccess(); ++it) {
        if (it->second.first != ATTR_NAME_UNIQUE_ID) {
            continue;
        }
        Core::DeviceFinder finder = ProcessorFinder(visited_);
        finder.AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, it->second.second));
        const DevicePtr sep = finder.Find(2);
        if (!sep) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID, &result);
            break;
        }
        const bool named = std::any_of(targets_.begin(), targets_.end(),
                                       [&sep](const DevicePtr& target) { return target.get() == sep.get(); });
        if (named) {
            continue;
        }
        if (targets_.empty()) {
            targetProductId_ = GetFlashProductId(sep);
        }
        targets_.push_back(sep);
    }
}

uint16_t BelowControllerFlash::BatchSize()
{
    if (operation_.HasArgument(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE)) {
        unsigned short size = 0;
        Common::StringToUInt16(size, operation_.GetArgument(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE));
        return size;
    }
    if (IsSlowResetProduct(targetProductId_)) {
        return kSlowResetBatchSize;
    }
    return static_cast<uint16_t>(targets_.size());
}

void BelowControllerFlash::OrderTargets(const FlashProductInfo& record)
{
    if (record.ordering <= 1) {
        return;
    }
    if (IsBladeSwitchProduct(targetProductId_)) {
        SortTargets(targets_, ATTR_NAME_DEVICE_NUMBER, true);
    } else {
        SortTargets(targets_, ATTR_NAME_BOX, false);
    }
}

Core::OperationReturn BelowControllerFlash::FlashBelowController(BMICDevice* pauseDevice,
                                                                 SCSIDevice& rescanDevice)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const DevicePtr controller = FindParentController(visited_);
    const bool behindArrayController =
        !controller || !controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    CheckArguments(result);

    SepFlashRun run;
    run.reset = ChoiceArgument(operation_, ATTR_NAME_RESET_SEP);
    const bool pauseHotPlug = ChoiceArgument(operation_, ATTR_NAME_DISABLE_HOTPLUG_EVENTS);
    const bool parallel = operation_.HasArgumentValue(ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_PARALLEL);

    if (result.IsSuccess()) {
        const std::string productId = operation_.GetArgument(ATTR_NAME_PRODUCT_ID);
        if (operation_.HasArgument(ATTR_NAME_PRODUCT_ID) && productId != kUnknownProductId) {
            SelectByProductId(productId);
        } else if (operation_.HasArgument(ATTR_NAME_UNIQUE_ID)) {
            SelectByUniqueIds(result);
        }
    }
    const bool targeted = targetProductId_ != kUnknownProductId;
    // Paused only while the run is sound, resumed whatever its outcome.
    const bool holdsActivity = targeted && behindArrayController && pauseDevice != nullptr;

    if (result.IsSuccess() && holdsActivity) {
        PauseBackgroundActivity(*pauseDevice, pauseHotPlug);
    }
    if (result.IsSuccess()) {
        run.targetProductId = targetProductId_;
        run.batchSize = BatchSize();
        // The run-wide choices follow the first processor's product; each
        // processor is flashed in its own product's mode.
        run.record = DefaultFlashProductInfo();
        if (!targets_.empty()) {
            LookupFlashProductInfo(targets_.front(), run.record);
        }
        const MemoryImage image = ImageArgument(operation_);
        if (targeted) {
            if (operation_.HasArgument(ATTR_NAME_RESCAN_DELAY)) {
                run.record.postResetDelay = RescanDelayMs(operation_);
            }
            OrderTargets(run.record);
        }
        for (const DevicePtr& sep : targets_) {
            if (IsSEPFlashable(sep) && IsSEPAtMinimumRevision(sep)) {
                if (std::shared_ptr<SEPFlashThreadable> flash = MakeFlash(sep, image, behindArrayController)) {
                    run.flashes.push_back(std::move(flash));
                }
            }
        }
        run.behindArrayController = behindArrayController;
        run.skipRescan = !behindArrayController || SkipsRescan(*visited_);
        run.rescanDevice = &rescanDevice;
        if (!parallel) {
            if (!RunSerialFlash(run)) {
                const OperationReturnList failures = CollectFailures(run);
                if (failures.size() != 0) {
                    PublishFailures(failures, result);
                }
            }
        } else {
            RunParallelFlash(run, result);
        }
    }
    if (holdsActivity) {
        ResumeBackgroundActivity(*pauseDevice, pauseHotPlug);
    }
    return result;
}

}  // namespace

WriteFlashSEPFirmware::WriteFlashSEPFirmware() : Core::DeviceOperation(kRunMask) {}

WriteFlashSEPFirmware::~WriteFlashSEPFirmware() = default;

std::string WriteFlashSEPFirmware::GetName() const
{
    return OPERATION_WRITE_FLASH_SEP_FIRMWARE;
}

int WriteFlashSEPFirmware::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashSEPFirmware::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashSEPFirmwareFilter());
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::ArrayController& controller)
{
    return BelowControllerFlash(*this, controller.GetSharedThis()).FlashBelowController(&controller, controller);
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::HostBusAdapter& adapter)
{
    return BelowControllerFlash(*this, adapter.GetSharedThis()).FlashBelowController(nullptr, adapter);
}

}  // namespace Operations
