#pragma once

#include <exception>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/threads/CommonLock.h"
#include "os_common/threads/QueueInterface.h"
#include "os_common/threads/SynchronizableBase.h"

// A queue whose operations run under its own mutex. waitPop waits on the
// condition variable while the queue is empty; push wakes every waiter. A
// standard exception inside an operation is reported as QueueException with
// the exception's text as detail; the lock is released on every way out.
template <typename M, typename CV, typename T>
class SafeQueueBase : public SynchronizableBase<M>, public QueueInterface<T> {
public:
    class QueueException : public RuntimeExceptionBase {
    public:
        QueueException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Error accessing task queue", file, line) {}
    };

    ~SafeQueueBase() override = default;

    void push(T* item) override
    {
        guarded(__LINE__, [&] {
            QueueInterface<T>::push(item);
            condition_.broadcast();
        });
    }

    T* pop() override
    {
        T* item = nullptr;
        guarded(__LINE__, [&] { item = QueueInterface<T>::pop(); });
        return item;
    }

    uint32_t size() override
    {
        uint32_t count = 0;
        guarded(__LINE__, [&] { count = QueueInterface<T>::size(); });
        return count;
    }

    bool empty() override
    {
        bool isEmpty = true;
        guarded(__LINE__, [&] { isEmpty = QueueInterface<T>::empty(); });
        return isEmpty;
    }

    void clear() override
    {
        guarded(__LINE__, [&] { QueueInterface<T>::clear(); });
    }

    // Waits until the queue holds an item, then pops it.
    virtual T* waitPop()
    {
        T* item = nullptr;
        guarded(__LINE__, [&] {
            while (QueueInterface<T>::empty()) {
                condition_.wait(&this->mutex_);
            }
            item = QueueInterface<T>::pop();
        });
        return item;
    }

protected:
    static constexpr const char* sourceFile = "os_common\\threads\\safeQueueBase";

private:
    template <typename Operation>
    void guarded(int32_t line, Operation operation)
    {
        try {
            CommonLock lock(this, true);
            operation();
        } catch (const QueueException&) {
            throw;
        } catch (const std::exception& e) {
            throw QueueException(sourceFile, line) << e.what();
        }
    }

    CV condition_;
};
