// An object owned by a stand-in thread that is killed while it holds it and
// then leaves the object's scope normally, as a body that never looks at the
// kill does: the destructor runs on the killed thread with no exception
// unwinding, where every lock and wait throws.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sync.h"
#include "platform/thread.h"

namespace velktest {

struct KilledOwner {
    std::function<std::shared_ptr<void>()> make;
    std::atomic<bool> holding{false};
    std::atomic<bool> leftScope{false};
};

inline DWORD holdUntilKilled(void* p) {
    auto* owner = static_cast<KilledOwner*>(p);
    {
        const std::shared_ptr<void> object = owner->make();
        owner->holding.store(true);
        while (!plat::isCurrentThreadKilled()) {
            std::this_thread::yield();
        }
    }
    owner->leftScope.store(true);
    return 0;
}

// Makes the object on a thread of its own, kills that thread and waits for
// it to end; true when it left the object's scope (a destructor that let the
// thread-abandoned object out would have ended the process instead).
inline bool killedOwnerLeavesScope(std::function<std::shared_ptr<void>()> make) {
    KilledOwner owner{std::move(make)};
    HANDLE worker = CreateThread(nullptr, 0, holdUntilKilled, &owner, 0, nullptr);
    while (!owner.holding.load()) {
        std::this_thread::yield();
    }
    TerminateThread(worker, 1);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    return owner.leftScope.load();
}

}  // namespace velktest
