#pragma once

#include "os_common/threads/SafeQueueBase.h"
#include "os_common/threads/TaskInterface.h"
#include "os_dep_windows/synchronization/CommonConditionVariable.h"
#include "os_dep_windows/synchronization/CommonMutex.h"

// The queue of tasks handed to a task pool; it rejects null tasks. Built and
// owned by the caller, it outlives the pool's run.
class TaskQueue : public SafeQueueBase<CommonMutex, CommonConditionVariable, TaskInterface> {
public:
    ~TaskQueue() override = default;

    // Throws QueueException ("Invalid NULL pointer to task") for a null task.
    void push(TaskInterface* task) override;
};
