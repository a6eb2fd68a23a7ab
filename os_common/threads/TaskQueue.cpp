/*
 * Adds a task to the pool's queue, refusing a null pointer before the base queue ever stores it.
 */
#include "os_common/threads/TaskQueue.h"

namespace {
const char* const kSourceFile = "..\\os_common\\threads\\taskQueue";
}

void TaskQueue::push(TaskInterface* task)
{
    if (task == nullptr) {
        throw QueueException(kSourceFile, __LINE__) << "Invalid NULL pointer to task";
    }
    SafeQueueBase::push(task);
}
