#include "velk/operations/write/WriteFlashNVRAM.h"

#include <algorithm>
#include <cstring>

#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Filter.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/operations/write/NvramAccess.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kFlashLog = 0x0002;
constexpr int32_t kNvramSize = 256;
// The NVRAM that controllers of the two families below always carry.
constexpr uint8_t kFixedI2cId = 8;

bool CarriesFixedNvram(const Core::Device& controller)
{
    return controller.HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY) ||
           controller.HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE);
}

class WriteFlashNVRAMFilter : public Core::Filter {
public:
    explicit WriteFlashNVRAMFilter(WriteFlashNVRAM* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result = NvramControllerFilter(device);
        if (result.available) {
            RefuseForCapability(*operation_->GetCapability(device), result);
        }
        return result;
    }

private:
    WriteFlashNVRAM* operation_;
};

// Reads the image back and compares it; a difference fails the result.
void Verify(BMICDevice& device, uint8_t i2cId, const MemoryImage& written, Core::OperationReturn& result)
{
    NvramReadCommand readBack(i2cId, static_cast<uint32_t>(written.size));
    SendCommandAndPublishStatus(readBack, device, result);
    if (!result.IsSuccess()) {
        Common::DebugLogMasked(kFlashLog, "Failed to verify (read back) NVRAM flash");
        return;
    }
    const auto& reply = readBack.GetBuffer();
    const size_t compared = static_cast<size_t>(written.size);
    if (reply.byte_size() >= compared && std::memcmp(reply.bytes(), written.bytes, compared) == 0) {
        Common::DebugLogMasked(kFlashLog, "NVRAM Flash verified");
        return;
    }
    Common::DebugLogMasked(kFlashLog, "NVRAM Flash verification failed (data mismatch)");
    result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace

WriteFlashNVRAM::WriteFlashNVRAM() : Core::DeviceOperation(kRunMask) {}

WriteFlashNVRAM::~WriteFlashNVRAM() = default;

std::string WriteFlashNVRAM::GetName() const
{
    return OPERATION_WRITE_FLASH_NVRAM;
}

int WriteFlashNVRAM::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashNVRAM::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashNVRAMFilter(const_cast<WriteFlashNVRAM*>(this)));
}

Common::shared_ptr<Core::Capability> WriteFlashNVRAM::GetCapability(Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> address = OpenClass(ATTR_NAME_BUFFER_ADDRESS, ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    address->AddCapability(Common::shared_ptr<Core::Capability>(new CapabilityInstance(Core::AttributeValue(0), false, false)));
    Common::shared_ptr<Core::Capability> size = OpenClass(ATTR_NAME_BUFFER_SIZE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    size->AddCapability(Common::shared_ptr<Core::Capability>(new CapabilityInstance(Core::AttributeValue(0), false, false)));
    Common::shared_ptr<Core::Capability> ids = I2cIdClass();
    const bool found = ProbeNvramBuses(*device, *ids);
    const bool fixed = CarriesFixedNvram(*device);
    if (fixed) {
        AddI2cId(*ids, kFixedI2cId);
    }
    if (!found && !fixed) {
        PublishNvramNotFound(*root);
        return root;
    }
    root->AddCapability(address);
    root->AddCapability(size);
    root->AddCapability(ids);
    return root;
}

Core::OperationReturn WriteFlashNVRAM::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE, ATTR_NAME_BMIC_I2C_ID}) {
        if (!HasArgument(name)) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, &result);
        }
    }
    if (!result.IsSuccess()) {
        return result;
    }
    const MemoryImage image = ImageArgument(*this);
    const uint8_t i2cId = Common::StringToUInt8(GetArgument(ATTR_NAME_BMIC_I2C_ID));
    // An NVRAM holds 256 bytes; nothing reaches it from an image that does
    // not fit, or from no image.
    if (image.size <= 0 || image.size > kNvramSize || image.bytes == nullptr ||
        (i2cId == kFixedI2cId && !CarriesFixedNvram(controller))) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    }
    auto* device = dynamic_cast<BMICDevice*>(&controller);
    if (device == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    Common::DebugLogMasked(kFlashLog, "Flashing NVRAM with I2C ID of %u", static_cast<unsigned>(i2cId));
    SendImage<NVRAMPassThroughTrait>(*device, image, NvramSelector(i2cId, true), 0, result);
    if (!result.IsSuccess()) {
        Common::DebugLogMasked(kFlashLog, "Failed to flash NVRAM");
        return result;
    }
    Verify(*device, i2cId, image, result);
    return result;
}

}  // namespace Operations
