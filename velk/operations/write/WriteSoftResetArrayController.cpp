#include "velk/operations/write/WriteSoftResetArrayController.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

}  // namespace

WriteSoftResetArrayController::WriteSoftResetArrayController() : Core::DeviceOperation(kRunMask) {}

WriteSoftResetArrayController::~WriteSoftResetArrayController() = default;

std::string WriteSoftResetArrayController::GetName() const
{
    return OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER;
}

int WriteSoftResetArrayController::GetKind() const
{
    return KIND_WRITE;
}

Core::OperationReturn WriteSoftResetArrayController::visit(Schema::ArrayController& controller)
{
    // A controller that resets may drop the command's completion; the
    // outcome tells nothing about the reset.
    SendUnchecked<SoftResetControllerTrait>(controller);
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
