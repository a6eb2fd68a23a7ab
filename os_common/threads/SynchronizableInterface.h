#pragma once

// An object that can be locked and unlocked.
class SynchronizableInterface {
public:
    virtual ~SynchronizableInterface() = default;

    virtual void lock() = 0;
    virtual void unlock() = 0;
};
