#include "velk/core/Stopwatch.h"

#include "platform/clock.h"

namespace Common {

namespace {

std::int32_t nowMilliseconds()
{
    return static_cast<std::int32_t>(GetTickCount());
}

}  // namespace

Stopwatch::Stopwatch() : start_(nowMilliseconds()) {}

void Stopwatch::Start()
{
    start_ = nowMilliseconds();
}

float Stopwatch::GetElapsedSeconds() const
{
    // The difference is taken modulo 2^32 so that a tick count passing its
    // signed limit between Start and now still gives the elapsed time.
    std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMilliseconds()) -
                                                     static_cast<std::uint32_t>(start_));
    return static_cast<float>(elapsed) / 1000.0f;
}

}  // namespace Common
