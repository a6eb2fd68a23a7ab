#include "velk/operations/write/ReadNVRAM.h"

#include <cerrno>
#include <cstdio>

#include "platform/file.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/Conversions.h"
#include "velk/core/Filter.h"
#include "velk/core/Pair.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/LeadingDecimalNumber.h"
#include "velk/operations/write/NvramAccess.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr uint32_t kNvramSize = 256;
// The first firmware that answers an NVRAM read.
constexpr float kMinimumFirmware = 0.02f;

class ReadNVRAMFilter : public Core::Filter {
public:
    explicit ReadNVRAMFilter(ReadNVRAM* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result = NvramControllerFilter(device);
        if (result.available && device->HasAttribute(ATTR_NAME_FIRMWARE_VERSION) &&
            LeadingDecimalNumber(device->GetAttributeText(ATTR_NAME_FIRMWARE_VERSION)) < kMinimumFirmware) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE);
        }
        if (result.available) {
            RefuseForCapability(*operation_->GetCapability(device), result);
        }
        return result;
    }

private:
    ReadNVRAM* operation_;
};

// The status of a file that could not be created or written whole, with the
// run-time library's error number.
Core::OperationReturn FileFailure(int error)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO,
                                                                Core::AttributeValue(error)),
        false);
    return result;
}

// Creates the file, replacing one of that name, with the bytes in it.
Core::OperationReturn WriteFile(const std::string& name, const unsigned char* bytes, size_t size)
{
    errno = 0;
    FILE* stream = plat::fopen(name.c_str(), "wb");
    if (stream == nullptr) {
        return FileFailure(errno);
    }
    const size_t written = std::fwrite(bytes, 1, size, stream);
    const int writeError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (written != size) {
        return FileFailure(writeError);
    }
    if (!closed) {
        return FileFailure(errno);
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace

ReadNVRAM::ReadNVRAM() : Core::DeviceOperation(kRunMask) {}

ReadNVRAM::~ReadNVRAM() = default;

std::string ReadNVRAM::GetName() const
{
    return OPERATION_READ_NVRAM;
}

int ReadNVRAM::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> ReadNVRAM::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new ReadNVRAMFilter(const_cast<ReadNVRAM*>(this)));
}

Common::shared_ptr<Core::Capability> ReadNVRAM::GetCapability(Common::shared_ptr<Core::Device> device)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> file = OpenClass(ATTR_NAME_OUTPUT_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_STRING);
    file->AddCapability(ValueInstance("", true, false));
    Common::shared_ptr<Core::Capability> ids = I2cIdClass();
    if (!ProbeNvramBuses(*device, *ids)) {
        PublishNvramNotFound(*root);
        return root;
    }
    root->AddCapability(file);
    root->AddCapability(ids);
    return root;
}

Core::OperationReturn ReadNVRAM::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name : {ATTR_NAME_OUTPUT_FILE_NAME, ATTR_NAME_BMIC_I2C_ID}) {
        if (!HasArgument(name)) {
            PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, &result);
        }
    }
    if (!result.IsSuccess()) {
        return result;
    }
    auto* device = dynamic_cast<BMICDevice*>(&controller);
    if (device == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    NvramReadCommand read(Common::StringToUInt8(GetArgument(ATTR_NAME_BMIC_I2C_ID)), kNvramSize);
    SendCommandAndPublishStatus(read, *device, result);
    if (!result.IsSuccess()) {
        return result;
    }
    const auto& reply = read.GetBuffer();
    return WriteFile(GetArgument(ATTR_NAME_OUTPUT_FILE_NAME), reply.bytes(), kNvramSize);
}

}  // namespace Operations
