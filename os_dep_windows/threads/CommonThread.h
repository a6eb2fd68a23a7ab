#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "platform/types.h"

// One thread: started once (created suspended, then resumed), then joined or
// killed once; both close the handle. Destroying the object neither waits for
// nor stops the thread.
class CommonThread : public Ostrel::NonCopyable {
public:
    using ThreadFunction = unsigned (*)(void*);

    class FailedCreateThreadException : public RuntimeExceptionBase {
    public:
        FailedCreateThreadException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to create thread", file, line) {}
    };
    class FailedJoinThreadException : public RuntimeExceptionBase {
    public:
        FailedJoinThreadException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to join thread", file, line) {}
    };
    class FailedKillThreadException : public RuntimeExceptionBase {
    public:
        FailedKillThreadException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to kill thread", file, line) {}
    };

    CommonThread() = default;
    ~CommonThread() override = default;

    // Returns the suspend count the resume reports (1: created suspended).
    virtual DWORD start(ThreadFunction function, void* argument);
    // Waits without a time limit and closes the handle; nonzero on success.
    virtual int join();
    // Terminates the thread with exit code 0 and closes the handle; nonzero on success.
    virtual int kill();

    uint32_t id() const { return id_; }
    static uint32_t currentId();

private:
    uint32_t id_ = 0;
    HANDLE handle_ = nullptr;
};
