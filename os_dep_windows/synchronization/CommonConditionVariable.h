#pragma once

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/threads/CommonConditionVariableInterface.h"
#include "platform/sync.h"

class CommonMutex;

// A condition variable over the system's; nothing to release at destruction.
class CommonConditionVariable : public CommonConditionVariableInterface, public Ostrel::NonCopyable {
public:
    CommonConditionVariable();
    ~CommonConditionVariable() override = default;

    // The caller holds the mutex. Throws FailedWaitConditionVarException for
    // a null mutex or a failed wait.
    int wait(CommonMutex* mutex) override;
    int signal() override;
    int broadcast() override;

private:
    CONDITION_VARIABLE native_;
};
