// A record the stand-in keeps for the current machine only: a new machine
// starts with an empty one.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sim/machine.h"

namespace plat::detail {

template <class Entry>
class MachineRecord {
public:
    void add(Entry entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current().push_back(std::move(entry));
    }
    std::vector<Entry> list()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return current();
    }
    // Hands the entries over and forgets them.
    std::vector<Entry> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Entry> entries;
        entries.swap(current());
        return entries;
    }

private:
    // Lock held.
    std::vector<Entry>& current()
    {
        const auto now = sim::currentMachine();
        if (machine_.lock() != now) {
            entries_.clear();
            machine_ = now;
        }
        return entries_;
    }

    std::mutex mutex_;
    std::weak_ptr<const sim::Machine> machine_;
    std::vector<Entry> entries_;
};

} // namespace plat::detail
