#pragma once
// The library's owning buffer of command replies and drive maps: one record T
// or a byte array of a given size, which copies its bytes whenever the pointer
// is copied or assigned. The byte size is the number of valid bytes; it never
// exceeds the allocation, and an array is never smaller than one T, so that
// the record can always be read through the pointer.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Common {

template <class T>
class copy_ptr {
    static_assert(std::is_trivially_copyable_v<T>, "a copy_ptr holds plain records only");

public:
    // Empty: no buffer, no bytes.
    copy_ptr() : pointer_(nullptr), count_(0), array_(false), byteSize_(0) {}

    // One record holding a copy of value.
    explicit copy_ptr(const T& value) : copy_ptr() {
        allocate(sizeof(T), false);
        std::memcpy(pointer_, &value, sizeof(T));
    }

    // A byte array of byteSize zero bytes.
    static copy_ptr ZeroFilled(std::size_t byteSize) {
        copy_ptr result;
        result.allocate(byteSize, true);
        return result;
    }

    // A byte array holding a copy of byteSize bytes at data.
    static copy_ptr FromBytes(const void* data, std::size_t byteSize) {
        copy_ptr result = ZeroFilled(byteSize);
        if (byteSize != 0) std::memcpy(result.pointer_, data, byteSize);
        return result;
    }

    copy_ptr(const copy_ptr& other) : copy_ptr() { copyFrom(other); }

    copy_ptr(copy_ptr&& other) noexcept
        : pointer_(other.pointer_), count_(other.count_), array_(other.array_), byteSize_(other.byteSize_) {
        other.forget();
    }

    copy_ptr& operator=(const copy_ptr& other) {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }

    copy_ptr& operator=(copy_ptr&& other) noexcept {
        if (this != &other) {
            release();
            pointer_ = other.pointer_;
            count_ = other.count_;
            array_ = other.array_;
            byteSize_ = other.byteSize_;
            other.forget();
        }
        return *this;
    }

    ~copy_ptr() { release(); }

    // Replaces the buffer by a byte array of byteSize zero bytes; the old
    // contents are gone.
    void reset_zero_filled(std::size_t byteSize) {
        release();
        allocate(byteSize, true);
    }

    T* get() const { return reinterpret_cast<T*>(pointer_); }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return pointer_ != nullptr; }

    unsigned char* bytes() const { return pointer_; }
    std::size_t byte_size() const { return byteSize_; }
    std::size_t count() const { return count_; }
    bool is_array() const { return array_; }

private:
    // Every buffer is zero-filled storage of at least one T, reached as T
    // through get(); the array flag records which form the owner asked for.
    void allocate(std::size_t byteSize, bool array) {
        const std::size_t storage = array ? std::max(byteSize, sizeof(T)) : sizeof(T);
        pointer_ = new unsigned char[storage]();
        count_ = 1;
        array_ = array;
        byteSize_ = array ? byteSize : sizeof(T);
    }

    void copyFrom(const copy_ptr& other) {
        if (other.pointer_ == nullptr) return;
        allocate(other.byteSize_, other.array_);
        if (other.byteSize_ != 0) std::memcpy(pointer_, other.pointer_, other.byteSize_);
    }

    void release() {
        delete[] pointer_;
        forget();
    }

    void forget() {
        pointer_ = nullptr;
        count_ = 0;
        array_ = false;
        byteSize_ = 0;
    }

    unsigned char* pointer_;
    std::size_t count_;    // records held; 1 whenever there is a buffer
    bool array_;           // allocated as a byte array of byteSize_ bytes
    std::size_t byteSize_; // valid bytes
};

}  // namespace Common
