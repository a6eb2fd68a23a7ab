#pragma once

#include <cstdint>
#include <list>
#include <stdexcept>

#include "os_common/exception_handling/NonCopyable.h"

// A first-in-first-out list of item pointers. It never owns the items. These
// versions take no lock.
template <typename T>
class QueueInterface : public Ostrel::NonCopyable {
public:
    ~QueueInterface() override = default;

    // Appends at the end; std::length_error when the list cannot grow.
    virtual void push(T* item)
    {
        if (items_.size() >= items_.max_size()) {
            throw std::length_error("queue is full");
        }
        items_.push_back(item);
    }

    // The first item, removed; null when empty.
    virtual T* pop()
    {
        if (items_.empty()) {
            return nullptr;
        }
        T* first = items_.front();
        items_.pop_front();
        return first;
    }

    virtual uint32_t size() { return static_cast<uint32_t>(items_.size()); }
    virtual bool empty() { return items_.empty(); }
    virtual void clear() { items_.clear(); }

private:
    std::list<T*> items_;
};
