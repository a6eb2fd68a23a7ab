#pragma once

#include "os_common/threads/HeartbeatInterface.h"

// A unit of work for the task pool. run must not throw: a task reports its
// outcome through its own state. The pool never owns or deletes a task.
class TaskInterface : public HeartbeatInterface {
public:
    ~TaskInterface() override = default;

    virtual void run() = 0;
};
