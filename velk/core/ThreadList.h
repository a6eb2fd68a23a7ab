#pragma once
// Threads started together and joined together (the enclosure-processor
// flashes). Not locked: one thread uses a list at a time.

#include "velk/core/List.h"
#include "velk/core/Thread.h"

namespace Common::Synchronization {

class ThreadList {
public:
    ThreadList() = default;
    // Joins every listed thread, then deletes the Thread objects.
    ~ThreadList();
    ThreadList(const ThreadList&) = delete;
    ThreadList& operator=(const ThreadList&) = delete;

    // Appends the thread after removing the entries of the same thread id
    // (entries already joined or closed are kept).
    void Add(Thread* thread);
    // Joins every entry in list order; the entries stay listed.
    void JoinAll();
    // Drops every entry without deleting the Thread objects.
    void Clear();

private:
    Common::list<Thread*> threads_;
};

}  // namespace Common::Synchronization
