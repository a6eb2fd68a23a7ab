#include "os_common/logging/ComponentLogger.h"

#include <cstdarg>

#include "os_common/file/PathFunctions.h"
#include "platform/file.h"

namespace {

// Holds one of the logger's mutexes; a failure to take it goes to the caller.
using LoggerLock = StreamLockGuard<CommonMutex>;

void printTo(PrintInterface& stream, const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    try {
        stream.vprintf(format, copy);
    } catch (...) {
        va_end(copy);
        throw;
    }
    va_end(copy);
}

std::string counted(int32_t n, const char* singular, const char* plural)
{
    return n == 1 ? singular : plural;
}

} // namespace

ComponentLogger::ComponentLogger() : console_(consoleBuffer_), errorStream_(errorBuffer_)
{
}

void ComponentLogger::print(int32_t mask, const char* format, ...)
{
    if (format == nullptr) {
        return;
    }
    const bool all = (mask & maskHostLogAndConsole) != 0;
    va_list arguments;
    va_start(arguments, format);
    try {
        if (all || (mask & maskHost)) {
            printTo(hostStream_, format, arguments);
        }
        if (all || (mask & maskEngineeringLog)) {
            printTo(engineeringLog_, format, arguments);
        }
        if (all || (mask & (maskConsole | maskError))) {
            // The in-memory terminal buffers are shared by the installer's
            // thread and the flash worker.
            LoggerLock lock(terminalMutex_);
            if (all || (mask & maskConsole)) {
                printTo(console_, format, arguments);
            }
            if (mask & maskError) {
                printTo(errorStream_, format, arguments);
            }
        }
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
}

LogStreamBase* ComponentLogger::hostStream() { return &hostStream_; }
LogStreamBase* ComponentLogger::engineeringLog() { return &engineeringLog_; }
LogStreamBase* ComponentLogger::console() { return &console_; }
LogStreamBase* ComponentLogger::errorStream() { return &errorStream_; }

int32_t ComponentLogger::addCount(int32_t kind, int32_t n)
{
    LoggerLock lock(countersMutex_);
    return counters_[kind] += n;
}

int32_t ComponentLogger::getCount(int32_t kind)
{
    LoggerLock lock(countersMutex_);
    return counters_[kind];
}

int32_t ComponentLogger::resetCount(int32_t kind)
{
    LoggerLock lock(countersMutex_);
    const int32_t before = counters_[kind];
    counters_[kind] = 0;
    return before;
}

void ComponentLogger::clearCounts()
{
    LoggerLock lock(countersMutex_);
    counters_.clear();
}

std::string ComponentLogger::summarySentence(int32_t kind)
{
    if (kind < countFailed || kind > countInterrupted) {
        return std::string();
    }
    const int32_t n = getCount(kind);
    if (n == 0) {
        return std::string();
    }
    const std::string number = std::to_string(n);
    switch (kind) {
    case countFailed:
        return number + " flash " + counted(n, "attempt", "attempts") + " failed";
    case countSkippedByComponent:
        return "Ostrel opted to not flash " + number + counted(n, " device", " devices");
    case countSkippedByUser:
        return "User opted to not flash " + number + counted(n, " device", " devices");
    case countActivated:
        return number + " new FW " + counted(n, "image has", "images have") + " been activated";
    case countRebootNeeded:
        return "Reboot needed to activate " + number + " new FW " + counted(n, "image", "images");
    case countPowerCycleNeeded:
        return "Power cycle needed to activate " + number + " new FW " + counted(n, "image", "images");
    default:
        return number + " flash " + counted(n, "attempt", "attempts") + " failed due to user interrupt";
    }
}

std::string ComponentLogger::getSummary()
{
    std::string summary;
    for (int32_t kind = countFailed; kind <= countInterrupted; ++kind) {
        const std::string sentence = summarySentence(kind);
        if (sentence.empty()) {
            continue;
        }
        if (!summary.empty()) {
            summary += "\n";
        }
        summary += sentence;
    }
    return summary;
}

bool ComponentLogger::deleteFile(const std::string& path)
{
    if (!FileManager::fileExists(path)) {
        return false;
    }
    return DeleteFileA(FileManager::toNativePath(path).c_str()) != FALSE;
}
