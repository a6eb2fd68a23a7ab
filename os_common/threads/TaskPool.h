#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/threads/AbandonedObjects.h"
#include "os_common/threads/CommonLock.h"
#include "os_common/threads/HighResolutionTime.h"
#include "os_common/threads/TaskInterface.h"
#include "os_common/threads/TaskQueue.h"
#include "os_common/threads/TaskWorker.h"
#include "platform/clock.h"

// Runs the tasks of a queue on a fixed number of worker threads. While they
// run, the calling thread wakes every two seconds: a task whose beat count and
// identity stay unchanged for longer than its time-out has its worker marked
// TimedOut and, at the next pass, killed; a fresh worker takes over the rest
// of the queue and the run reports failure.
template <typename Thread>
class TaskPool : public Ostrel::NonCopyable {
public:
    using Worker = TaskWorker<Thread>;

    class InvalidNullTaskQueueException : public RuntimeExceptionBase {
    public:
        InvalidNullTaskQueueException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Task queue NULL", file, line) {}
    };
    class FailedAllocateTaskWorkerException : public RuntimeExceptionBase {
    public:
        FailedAllocateTaskWorkerException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to allocate memory for task workers", file, line) {}
    };

    static constexpr DWORD monitorPeriodMilliseconds = 2000;

    TaskPool(int32_t workerCount, bool timeoutsEnabled)
        : workerCount_(workerCount), timeoutsEnabled_(timeoutsEnabled) {}
    ~TaskPool() override = default;

    // True when the queue was empty or every task ran to its end with no
    // worker marked TimedOut, killed or dead; false otherwise.
    bool run(TaskQueue* queue)
    {
        if (queue == nullptr) {
            throw InvalidNullTaskQueueException(sourceFile, __LINE__);
        }
        queue_ = queue;
        if (queue_->empty()) {
            queue_ = nullptr;
            return true;
        }
        createWorkers();
        try {
            for (Worker* worker : workers_) {
                worker->start();
            }
            const bool result = monitor();
            joinWorkers();
            for (size_t i = 0; i < workers_.size(); ++i) {
                disposeWorker(i);
            }
            workers_.clear();
            queue_ = nullptr;
            return result;
        } catch (...) {
            abandonWorkersAfterFailure();
            queue_ = nullptr;
            throw;
        }
    }

private:
    static constexpr const char* sourceFile = "os_common\\threads\\taskPoolImpl";

    Worker* newWorker()
    {
        try {
            return new Worker(queue_);
        } catch (const std::bad_alloc&) {
            throw FailedAllocateTaskWorkerException(sourceFile, __LINE__);
        }
    }

    void createWorkers()
    {
        for (size_t i = 0; i < workers_.size(); ++i) {
            disposeWorker(i);
        }
        workers_.clear();
        const size_t count = workerCount_ > 0 ? static_cast<size_t>(workerCount_) : 0;
        try {
            workers_.reserve(count);
        } catch (const std::exception&) {
            throw FailedAllocateTaskWorkerException(sourceFile, __LINE__);
        }
        try {
            for (size_t i = 0; i < count; ++i) {
                workers_.push_back(newWorker());
            }
        } catch (...) {
            // None of them has started: they can all go.
            for (Worker* worker : workers_) {
                delete worker;
            }
            workers_.clear();
            throw;
        }
    }

    // A killed worker may have held its own lock when its thread stopped, so
    // it is abandoned rather than destroyed.
    void disposeWorker(size_t index)
    {
        Worker* worker = workers_[index];
        workers_[index] = nullptr;
        if (worker == nullptr) {
            return;
        }
        if (worker->hasState(Worker::Dead)) {
            abandonObject(worker);
        } else {
            delete worker;
        }
    }

    void replaceWorker(size_t index)
    {
        disposeWorker(index);
        workers_[index] = newWorker();
        workers_[index]->start();
    }

    void joinWorkers()
    {
        for (Worker* worker : workers_) {
            if (worker != nullptr && !worker->hasState(Worker::joinedOrDeadMask)) {
                joinQuietly(worker);
            }
        }
    }

    static void joinQuietly(Worker* worker)
    {
        try {
            worker->join();
        } catch (const std::exception&) {
        }
        worker->setState(Worker::Joined);
    }

    // After a failure while workers may still be running: only a joined
    // worker's thread is certainly gone, so every other worker is abandoned.
    void abandonWorkersAfterFailure() noexcept
    {
        for (Worker*& worker : workers_) {
            if (worker == nullptr) {
                continue;
            }
            bool joined = false;
            try {
                joined = worker->hasState(Worker::Joined);
            } catch (...) {
            }
            if (joined) {
                delete worker;
            } else {
                try {
                    abandonObject(worker);
                } catch (...) {
                }
            }
            worker = nullptr;
        }
        workers_.clear();
    }

    bool allDone()
    {
        for (Worker* worker : workers_) {
            if (worker == nullptr || !worker->hasState(Worker::doneMask)) {
                return false;
            }
        }
        return true;
    }

    bool monitor()
    {
        const size_t count = workers_.size();
        std::vector<uint64_t> lastBeats(count, 0);
        std::vector<double> elapsed(count, 0.0);
        std::vector<TaskInterface*> current(count, nullptr);
        std::vector<TaskInterface*> previous(count, nullptr);
        auto resetIndex = [&](size_t i) {
            lastBeats[i] = 0;
            elapsed[i] = 0.0;
            current[i] = nullptr;
            previous[i] = nullptr;
        };
        bool result = true;
        for (;;) {
            const HighResolutionTime before = highResolutionNow();
            Sleep(monitorPeriodMilliseconds);
            const double interval = secondsBetween(before, highResolutionNow());

            for (size_t i = 0; i < count; ++i) {
                Worker* worker = workers_[i];
                bool replace = worker == nullptr;
                if (worker != nullptr) {
                    CommonLock workerLock(worker, true);
                    previous[i] = current[i];
                    if (worker->hasState(Worker::TimedOut)) {
                        result = false;
                        CommonLock queueLock(queue_, false);
                        worker->kill();
                        replace = true;
                    } else if (worker->hasState(Worker::Dead)) {
                        result = false;
                        replace = true;
                    } else if (worker->hasState(Worker::Running)) {
                        current[i] = worker->currentTask();
                        if (current[i] != nullptr) {
                            const uint64_t beats = current[i]->beatCount();
                            const double timeout = current[i]->timeout();
                            if (current[i] == previous[i] && beats == lastBeats[i]) {
                                if (timeout > 0 && elapsed[i] > timeout && timeoutsEnabled_) {
                                    worker->setState(Worker::TimedOut);
                                    // The time-out is reported even if the task returns before the kill.
                                    result = false;
                                }
                                elapsed[i] += interval;
                            } else {
                                lastBeats[i] = beats;
                                elapsed[i] = 0.0;
                            }
                        }
                    }
                }
                if (replace) {
                    replaceWorker(i);
                    resetIndex(i);
                }
            }

            if (!allDone()) {
                continue;
            }
            if (count == 0 || queue_->empty()) {
                break;
            }
            // Every worker is done but tasks are left (a worker marked TimedOut
            // whose task returned before the kill): fresh workers take them.
            for (size_t i = 0; i < count; ++i) {
                if (!workers_[i]->hasState(Worker::joinedOrDeadMask)) {
                    joinQuietly(workers_[i]);
                }
                replaceWorker(i);
                resetIndex(i);
            }
        }
        return result;
    }

    TaskQueue* queue_ = nullptr;
    int32_t workerCount_;
    bool timeoutsEnabled_;
    std::vector<Worker*> workers_;
};
