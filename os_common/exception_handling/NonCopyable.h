#pragma once

namespace Ostrel {

// Base of classes that own a lock, a file, a thread, a queue, a stream or a
// document: such objects are never copied.
class NonCopyable {
public:
    NonCopyable() = default;
    virtual ~NonCopyable() = default;

    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

} // namespace Ostrel
