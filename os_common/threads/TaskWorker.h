#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/threads/CommonLock.h"
#include "os_common/threads/SynchronizableBase.h"
#include "os_common/threads/TaskInterface.h"
#include "os_common/threads/TaskQueue.h"
#include "os_dep_windows/synchronization/CommonMutex.h"
#include "platform/abandon.h"

// One worker thread of a task pool: takes tasks from the queue one at a time
// and runs them. Its state and current task are read and written only under
// its own lock; a task's run and beat are called without that lock, so that
// the pool's monitor can always inspect the worker.
template <typename Thread>
class TaskWorker : public Ostrel::NonCopyable, public SynchronizableBase<CommonMutex> {
public:
    // Single-bit states, so that several can be tested at once.
    enum : int32_t {
        Running = 1,   // a task has been taken and is being run
        Idle = 2,      // between tasks; the loop continues only in this state
        Finished = 4,  // the loop ended normally
        Joined = 8,    // the pool has joined the thread
        TimedOut = 16, // the task stayed silent too long; killed at the next pass
        Dead = 32,     // killed, or ended through a failure outside the task
    };
    static constexpr int32_t doneMask = Finished | Joined | Dead;
    static constexpr int32_t joinedOrDeadMask = Joined | Dead;

    class InvalidNullQueueException : public RuntimeExceptionBase {
    public:
        InvalidNullQueueException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("NULL pointer for queue of tasks", file, line) {}
    };

    explicit TaskWorker(TaskQueue* queue) : queue_(queue) {}
    ~TaskWorker() override = default;

    // State Idle, then the thread starts the worker loop.
    void start()
    {
        if (queue_ == nullptr) {
            throw InvalidNullQueueException(sourceFile, __LINE__) << "Tried to start worker without a queue";
        }
        setState(Idle);
        thread_.start(&TaskWorker::threadMain, this);
    }

    // Called with the worker's and the queue's locks held: reports the kill on
    // the error stream, kills the thread and marks the worker Dead.
    void kill()
    {
        CommonLock lock(this, true);
        std::cerr << "Thread " << thread_.id();
        if (current_ != nullptr) {
            std::cerr << " @ " << current_->statusText();
        }
        std::cerr << " Timed Out; Killing...\n";
        thread_.kill();
        state_ = Dead;
    }

    // Waits for the thread to end.
    void join() { thread_.join(); }

    // Returns the previous state.
    int32_t setState(int32_t state)
    {
        CommonLock lock(this, true);
        const int32_t previous = state_;
        state_ = state;
        return previous;
    }

    bool hasState(int32_t mask)
    {
        CommonLock lock(this, true);
        return (state_ & mask) != 0;
    }

    // The task being run, null between tasks.
    TaskInterface* currentTask()
    {
        CommonLock lock(this, true);
        return current_;
    }

private:
    static constexpr const char* sourceFile = "os_common\\threads\\taskWorkerImpl";

    static unsigned threadMain(void* argument)
    {
        TaskWorker* worker = static_cast<TaskWorker*>(argument);
        try {
            worker->loop();
        } catch (const plat::ThreadAbandoned&) {
            // Killed: the thread ends without touching the worker again.
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Thread died: %s\n", e.what());
            worker->markDead();
        } catch (...) {
            std::fprintf(stderr, "Thread died without any explanation\n");
            worker->markDead();
        }
        return 0;
    }

    // Last resort after a failure outside the loop's own handling; a failure
    // of the lock here has already been reported and is not reported again.
    void markDead()
    {
        try {
            setState(Dead);
        } catch (const std::exception&) {
        }
    }

    void loop()
    {
        if (queue_ != nullptr) {
            try {
                runTasks();
            } catch (const std::exception& e) {
                setState(Dead);
                std::cerr << "Tasks should not throw exceptions\n!" << e.what() << std::endl;
            }
        }
        CommonLock lock(this, true);
        if ((state_ & joinedOrDeadMask) == 0) {
            state_ = Finished;
        }
    }

    void runTasks()
    {
        for (;;) {
            if (!stateIs(Idle)) {
                return;
            }
            TaskInterface* task = queue_->pop();
            COMMON_LOCKED_BLOCK(this, true)
            {
                current_ = task;
            }
            if (task == nullptr) {
                return;
            }
            COMMON_LOCKED_BLOCK(this, true)
            {
                if (state_ == Idle) {
                    state_ = Running;
                }
                task->resetBeats();
            }
            if (stateIs(Running)) {
                try {
                    task->run();
                } catch (const std::exception& e) {
                    std::cerr << "Tasks should not throw exceptions\n!" << e.what() << std::endl;
                }
                try {
                    task->beat();
                } catch (const std::exception&) {
                    std::cerr << "WARNING: Failed to beat heart of worker\n";
                }
            }
            COMMON_LOCKED_BLOCK(this, true)
            {
                current_ = nullptr;
                if (state_ == Running) {
                    state_ = Idle;
                }
            }
        }
    }

    bool stateIs(int32_t state)
    {
        CommonLock lock(this, true);
        return state_ == state;
    }

    TaskQueue* queue_;
    TaskInterface* current_ = nullptr;
    int32_t state_ = Idle;
    Thread thread_;
};
