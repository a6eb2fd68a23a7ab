#include "velk/core/ThreadList.h"

#include <set>

namespace Common::Synchronization {

ThreadList::~ThreadList()
{
    // Joined first: a thread still running must not outlive the Thread that
    // holds its handle, nor the body its caller keeps for it. A killed owner
    // cannot wait: its threads are left to end on their own.
    try {
        JoinAll();
    } catch (...) {
    }
    // A Thread added again after it was joined is listed twice; delete it once.
    std::set<Thread*> deleted;
    for (Thread* thread : threads_) {
        if (deleted.insert(thread).second) {
            delete thread;
        }
    }
}

void ThreadList::Add(Thread* thread)
{
    unsigned int id = thread->GetThreadId();
    if (id != 0) {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if ((*it)->GetThreadId() == id) {
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    threads_.push_back(thread);
}

void ThreadList::JoinAll()
{
    for (Thread* thread : threads_) {
        thread->Join();
    }
}

void ThreadList::Clear()
{
    threads_.clear();
}

}  // namespace Common::Synchronization
