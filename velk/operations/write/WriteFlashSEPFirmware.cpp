#include "velk/operations/write/WriteFlashSEPFirmware.h"

#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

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
    return Common::shared_ptr<Core::Filter>(new Core::NullFilter());
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::ArrayController& /*controller*/)
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::HostBusAdapter& /*adapter*/)
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn WriteFlashSEPFirmware::visit(Schema::SEP& /*sep*/)
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Common::shared_ptr<Core::Capability> WriteFlashSEPFirmware::GetCapability(Common::shared_ptr<Core::Device> /*device*/)
{
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

void WriteFlashSEPFirmware::AddResetCapabilities(Common::shared_ptr<Core::Capability> /*node*/,
                                                 const std::string& /*productId*/, bool /*parentIsArrayController*/)
{
}

}  // namespace Operations
