/*
 * Publishes one task child on a standard array controller: the background surface scan, whose
 * status comes from a single SENSE SURFACE STATUS send. visit checks the controller's type
 * attribute and, on a match, passes the controller in both as the parent device and as its BMIC
 * side, along with its address. DiscoverSurfaceScanTask builds the task and publishes its name and
 * type. It adds a running or stopped status only when the send and its own status both succeed,
 * and publishes the child either way.
 */
#include "velk/operations/discover/DiscoverTasks.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Tasks.h"

namespace Operations {

namespace {

constexpr char kSurfaceScan[] = "SurfaceScan";
// SENSE SURFACE STATUS: non-zero while the surface scan runs.
constexpr std::size_t kScanActivity = 100;

}  // namespace

DiscoverTasks::DiscoverTasks() = default;

DiscoverTasks::~DiscoverTasks() = default;

std::string DiscoverTasks::GetName() const
{
    return OPERATION_DISCOVER_TASKS;
}

Core::OperationReturn DiscoverTasks::visit(Schema::ArrayController& controller)
{
    // The result is never changed, so a controller of another type or a failed sense still returns
    // success.
    const Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (controller.GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        DiscoverSurfaceScanTask(controller, controller, controller.GetDeviceAddress());
    }
    return result;
}

void DiscoverTasks::DiscoverSurfaceScanTask(Core::Device& controller, BMICDevice& bmic, const std::string& address)
{
    Common::shared_ptr<Core::Device> task(new Schema::Tasks(address, kSurfaceScan));
    PublishInitialAttribute(*task, ATTR_NAME_TASK_NAME, kSurfaceScan);
    PublishInitialAttribute(*task, ATTR_NAME_TASK_TYPE, ATTR_VALUE_TASK_TYPE_SURFACE_SCAN);

    // The send reports into this scratch status rather than the operation's result, so a failed
    // sense leaves the task without a status instead of failing the visit.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    SenseControllerCommand<SenseSurfaceStatusTrait> surface;
    if (SendCommandAndPublishStatus(surface, bmic, scratch) && scratch.IsSuccess()) {
        PublishInitialAttribute(*task, ATTR_NAME_TASK_STATUS,
                ReplyShort(surface.GetBuffer(), kScanActivity) != 0 ? ATTR_VALUE_TASK_STATUS_RUNNING
                                                                    : ATTR_VALUE_TASK_STATUS_STOPPED);
    }
    PublishChild(controller, task);
}

}  // namespace Operations
