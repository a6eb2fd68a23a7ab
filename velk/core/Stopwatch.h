#pragma once
// Times commands in milliseconds from the process clock.

#include <cstdint>

namespace Common {

class Stopwatch {
public:
    Stopwatch();

    void Start();
    // (now - start) / 1000.
    float GetElapsedSeconds() const;

private:
    std::int32_t start_;
};

}  // namespace Common
