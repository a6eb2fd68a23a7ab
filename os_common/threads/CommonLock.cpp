/*
 * Implements the scoped lock, with failures either rethrown or swallowed depending on propagate.
 */
#include "os_common/threads/CommonLock.h"

#include <cstdio>
#include <exception>

CommonLock::CommonLock(SynchronizableInterface* target, bool propagate)
    : target_(target), runOnce_(1), propagate_(propagate)
{
    if (target_ == nullptr) {
        return;
    }
    try {
        target_->lock();
    } catch (const std::exception&) {
        // Rethrowing leaves the constructor unfinished, so the destructor never runs and no unlock
        // follows the failed lock.
        if (propagate_) {
            throw;
        }
    }
}

CommonLock::~CommonLock()
{
    if (target_ == nullptr) {
        return;
    }
    try {
        target_->unlock();
    } catch (const std::exception& e) {
        if (propagate_) {
            std::fprintf(stderr, "Failed to unlock: %s\n", e.what());
        }
    }
}
