#pragma once

#include "os_common/threads/SynchronizableInterface.h"

// A mutex: a lockable object of the framework's basic kind.
class CommonMutexInterface : public SynchronizableInterface {
};
