#pragma once
// A lock its owner may take any number of times: the critical section stays
// entered exactly once however deeply the owner nests, and a depth count
// (touched only by the owner) tells when the last Unlock releases it.

#include "velk/core/NonCopyable.h"

#include "platform/sync.h"

#include <cstdint>

namespace Common::Synchronization {

class RecursiveProcessMutex : public Common::NonCopyable {
public:
    RecursiveProcessMutex();
    ~RecursiveProcessMutex() override;

    void Lock();
    void Unlock();

private:
    CRITICAL_SECTION section_;
    std::uint64_t depth_ = 0;
};

}  // namespace Common::Synchronization
