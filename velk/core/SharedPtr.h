#pragma once
// The library's reference-counted pointer: an object pointer and a separately
// allocated use count. Every pointer, an empty one included, refers to a count
// block; copies share both. The count is atomic because enclosure processors
// are flashed on parallel threads that copy pointers to the same devices.
//
// A count block may also start at 0: a self handle that an object keeps to
// itself without keeping itself alive. Copies of it own the object; the last
// of them destroys it (the self handle's own release inside the destructor
// then sees the block as dying and leaves it to the releasing copy). A self
// handle that was never copied frees its block alone.

#include <atomic>
#include <cstdint>

namespace Common {

namespace Detail {

using UseCount = std::atomic<std::int32_t>;

// Marks a count block whose object is being destroyed by its last owner.
inline constexpr std::int32_t kDyingCount = INT32_MIN / 2;

}  // namespace Detail

template <class T>
class shared_ptr {
public:
    shared_ptr() : object_(nullptr), count_(new Detail::UseCount(1)) {}
    explicit shared_ptr(T* object) : object_(object), count_(new Detail::UseCount(1)) {}
    // A handle whose count starts at initialCount (0 for a self handle).
    shared_ptr(T* object, std::int32_t initialCount)
        : object_(object), count_(new Detail::UseCount(initialCount)) {}

    shared_ptr(const shared_ptr& other) : object_(other.object_), count_(other.count_) { acquire(); }
    template <class U>
    shared_ptr(const shared_ptr<U>& other) : object_(other.object_), count_(other.count_) {
        acquire();
    }
    ~shared_ptr() { release(); }

    shared_ptr& operator=(const shared_ptr& other) {
        assign(other.object_, other.count_);
        return *this;
    }
    template <class U>
    shared_ptr& operator=(const shared_ptr<U>& other) {
        assign(other.object_, other.count_);
        return *this;
    }

    void swap(shared_ptr& other) noexcept {
        T* object = object_;
        object_ = other.object_;
        other.object_ = object;
        Detail::UseCount* count = count_;
        count_ = other.count_;
        other.count_ = count;
    }

    T* get() const { return object_; }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator!() const { return object_ == nullptr; }

    // True when both handles share one count block.
    template <class U>
    bool SharesCountWith(const shared_ptr<U>& other) const {
        return count_ == other.count_;
    }

private:
    template <class U>
    friend class shared_ptr;
    template <class To, class From>
    friend shared_ptr<To> dynamic_pointer_cast(const shared_ptr<From>& from);

    struct ShareTag {};
    shared_ptr(T* object, Detail::UseCount* count, ShareTag) : object_(object), count_(count) {
        acquire();
    }

    void acquire() { count_->fetch_add(1, std::memory_order_relaxed); }

    void assign(T* object, Detail::UseCount* count) {
        if (count == count_) return;
        count->fetch_add(1, std::memory_order_relaxed);
        T* oldObject = object_;
        Detail::UseCount* oldCount = count_;
        object_ = object;
        count_ = count;
        releaseBlock(oldObject, oldCount);
    }

    void release() { releaseBlock(object_, count_); }

    static void releaseBlock(T* object, Detail::UseCount* count) {
        static_assert(sizeof(T) > 0, "a shared pointer is released where its object type is complete");
        const std::int32_t left = count->fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            count->store(Detail::kDyingCount, std::memory_order_relaxed);
            delete object;
            delete count;
        } else if (left == -1) {
            // The last handle never owned the object (a self handle).
            delete count;
        }
    }

    T* object_;
    Detail::UseCount* count_;
};

// The same object seen as To, sharing the count; an empty pointer when the
// object is not a To.
template <class To, class From>
shared_ptr<To> dynamic_pointer_cast(const shared_ptr<From>& from) {
    To* object = dynamic_cast<To*>(from.object_);
    if (object == nullptr) return shared_ptr<To>();
    return shared_ptr<To>(object, from.count_, typename shared_ptr<To>::ShareTag());
}

}  // namespace Common
