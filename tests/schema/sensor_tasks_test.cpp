// The ids and identity of sensors and tasks below their controller, without
// one, and detached.

#include <gtest/gtest.h>

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/FailedArrayController.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Sensor.h"
#include "velk/schema/Tasks.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// Implements no visitor interface, so any device that tries it in these tests answers not
// reachable.
class AnyOperation : public Core::DeviceOperation {
public:
    AnyOperation() : Core::DeviceOperation(7) {}
    std::string GetName() const override { return "OPERATION_TEST_ANY"; }
    int GetKind() const override { return KIND_READ; }
};

// The first constructor argument does not appear in the ids: a sensor's id is its controller's id
// plus "Sensor:" and its index, and a task's id is the controller's id plus "Task:" and its name.
TEST(SensorAndTaskIds, NestedInTheArrayControllerAbove) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr controller(new Schema::ArrayController("", 32, 128, "KEY"));
    DevicePtr failed(new Schema::FailedArrayController("DEAD"));
    ASSERT_TRUE(root->AddDevice(controller));
    ASSERT_TRUE(root->AddDevice(failed));

    DevicePtr sensor(new Schema::Sensor("ignored", 0));
    DevicePtr task(new Schema::Tasks("ignored", "SurfaceScan"));
    ASSERT_TRUE(controller->AddDevice(sensor));
    ASSERT_TRUE(controller->AddDevice(task));
    EXPECT_EQ(sensor->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY,Sensor:0");
    EXPECT_EQ(task->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:KEY,Task:SurfaceScan");
    EXPECT_EQ(sensor->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_SENSOR);
    EXPECT_EQ(task->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_TASK);

    // Rediscovery matches sensors by index and tasks by task name; a match returns false and adds
    // no child.
    EXPECT_FALSE(controller->AddDevice(DevicePtr(new Schema::Sensor("", 0)))) << "same index, same sensor";
    EXPECT_TRUE(controller->AddDevice(DevicePtr(new Schema::Sensor("", 1))));
    EXPECT_FALSE(controller->AddDevice(DevicePtr(new Schema::Tasks("", "SurfaceScan"))));

    // Below a failed controller the prefix is "FAC:" followed by that controller's key.
    DevicePtr underFailed(new Schema::Sensor("", 3));
    ASSERT_TRUE(failed->AddDevice(underFailed));
    EXPECT_EQ(underFailed->GetAttributeText(ATTR_NAME_UNIQUE_ID), "FAC:DEAD,Sensor:3");

    // Neither a sensor nor a task visits this operation, so both return not reachable.
    for (const DevicePtr& device : {sensor, task}) {
        Core::OperationReturn result = device->PerformOperation(Common::shared_ptr<AnyOperation>(new AnyOperation()));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }
}

TEST(SensorAndTaskIds, WithoutParentOrController) {
    Schema::Sensor lone("", 4);
    Schema::Tasks loneTask("", "SurfaceScan");
    // With no parent at all, both report "xxx"; identity still works, and it tells apart both the
    // index and the class.
    EXPECT_EQ(lone.GetUniqueId(), "xxx");
    EXPECT_EQ(loneTask.GetUniqueId(), "xxx");
    EXPECT_TRUE(lone.IsSameDevice(DevicePtr(new Schema::Sensor("", 4))));
    EXPECT_FALSE(lone.IsSameDevice(DevicePtr(new Schema::Sensor("", 9)))) << "the index tells them apart";
    EXPECT_FALSE(lone.IsSameDevice(DevicePtr(new Schema::Tasks("", "SurfaceScan"))));

    // Below a root with no controller: the id it last carried (none yet).
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr orphan(new Schema::Sensor("", 2));
    ASSERT_TRUE(root->AddDevice(orphan));
    EXPECT_EQ(orphan->GetUniqueId(), "");

    DevicePtr controller(new Schema::ArrayController("", 32, 128, "KEY"));
    ASSERT_TRUE(root->AddDevice(controller));
    DevicePtr task(new Schema::Tasks("", "SurfaceScan"));
    ASSERT_TRUE(controller->AddDevice(task));
    // Unlike a detached volume or extent, a removed task keeps no id and reports "xxx" again.
    controller->RemoveDevice(task);
    EXPECT_EQ(task->GetUniqueId(), "xxx") << "a detached task has no parent";
    // The clone is a Tasks object, which the cast depends on, and it carries the task name.
    DevicePtr clone = task->Clone();
    EXPECT_EQ(static_cast<Schema::Tasks&>(*clone).GetTaskName(), "SurfaceScan");
}

}  // namespace
