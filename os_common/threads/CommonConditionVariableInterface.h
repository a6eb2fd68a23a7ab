#pragma once

#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

class CommonMutex;

// A condition variable: waits on a held mutex and wakes one or all waiters.
class CommonConditionVariableInterface {
public:
    class FailedWaitConditionVarException : public RuntimeExceptionBase {
    public:
        FailedWaitConditionVarException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to wait on condition variable", file, line) {}
    };

    virtual ~CommonConditionVariableInterface() = default;

    // Releases the held mutex, sleeps until woken and holds it again; 0.
    virtual int wait(CommonMutex* mutex) = 0;
    virtual int signal() = 0;
    virtual int broadcast() = 0;
};
