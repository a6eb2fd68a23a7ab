#pragma once
// The library's threads: a Threadable body run on a thread started at once.

#include "platform/types.h"

namespace Common::Synchronization {

// Body of a thread: Run, then Finish on the same thread.
class Threadable {
public:
    virtual ~Threadable() = default;
    virtual void Run() = 0;
    virtual void Finish() {}
};

// One started thread. The body is not owned. The handle stays open until the
// thread is joined or closed (or the Thread is destroyed, which closes it).
class Thread {
public:
    explicit Thread(Threadable* body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Waits for the thread without a time limit, then closes its handle.
    // Does nothing once joined or closed.
    void Join();
    // Closes the handle without waiting. Does nothing once joined or closed.
    void Close();
    // The thread's id; 0 once joined or closed.
    unsigned int GetThreadId() const;

private:
    struct Record {
        HANDLE handle;
        unsigned int id;
    };
    Record* record_;
};

}  // namespace Common::Synchronization
