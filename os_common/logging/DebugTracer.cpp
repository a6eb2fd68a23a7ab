#include "os_common/logging/DebugTracer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>

#include "os_common/logging/SafeLogStreamBase.h"
#include "os_common/threads/CommonRecursiveMutex.h"
#include "os_dep_windows/synchronization/CommonConditionVariable.h"
#include "os_dep_windows/synchronization/CommonMutex.h"

namespace {

using TracerLock = CommonRecursiveMutex<CommonMutex, CommonConditionVariable>;

struct TracerState {
    std::atomic<bool> enabled{false};
    TracerLock lock;
    std::ostringstream buffer;
    PrintInterface* tracerTarget = nullptr;
};

TracerState& state()
{
    static TracerState tracer;
    return tracer;
}

// Holds the tracer lock; a failure to release it is ignored.
using TracerGuard = StreamLockGuard<TracerLock>;

} // namespace

int DebugTracer::write(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    TracerGuard guard(state().lock);
    const std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        trace(text);
        return static_cast<int>(length);
    }
    trace(std::string(text) + "\n");
    return static_cast<int>(length + 1);
}

void DebugTracer::trace(const char* text)
{
    if (text != nullptr) {
        trace(std::string(text));
    }
}

void DebugTracer::trace(const std::string& text)
{
    TracerState& tracer = state();
    if (!tracer.enabled.load()) {
        return;
    }
    try {
        TracerGuard guard(tracer.lock);
        tracer.buffer << text;
        tracer.buffer.flush();
        std::cerr << text;
        if (tracer.tracerTarget != nullptr) {
            tracer.tracerTarget->write(text.data(), static_cast<int>(text.size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Warning: Exception thrown in debugger: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Warning: Exception thrown in debugger\n");
        throw;
    }
}

PrintInterface* DebugTracer::setTracerTarget(PrintInterface* printer)
{
    TracerState& tracer = state();
    TracerGuard guard(tracer.lock);
    PrintInterface* previous = tracer.tracerTarget;
    tracer.tracerTarget = printer;
    return previous;
}

void DebugTracer::setTraceEnabled(bool enabled)
{
    state().enabled.store(enabled);
}
