// Command-log lines that the bridge's commands and its transport share: the
// dump of a reply's first bytes, the line that names a refused argument, the
// line that ends a send and the one that fails a reply cut short. Each writes
// nothing while the command log is unset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "os_common/generic/HexDump.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "platform/thread.h"

namespace hal::logline {

// The most bytes of a reply that the command log shows.
inline constexpr uint32_t kDumpBytes = 64;

inline unsigned threadId()
{
    return static_cast<unsigned>(GetCurrentThreadId());
}

// The first bytes of a reply (64 at most) as a hex dump on lines of their own.
inline void dumpReply(const uint8_t* bytes, uint64_t count)
{
    if (Ostrel::engineeringLogPrinter != nullptr) {
        const auto shown = static_cast<uint32_t>(std::min<uint64_t>(count, kDumpBytes));
        Ostrel::engineeringLogPrinter->printf("\n%s\n", hexDump(bytes, shown).c_str());
    }
}

// "<thread>:<line>:<source>:<function> <reason>": an argument the command
// refused before it took the bridge lock.
inline void refusedArgument(int line, const char* source, const char* function, const std::string& reason)
{
    if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("%u:%04d:%s:%s %s\n", threadId(), line, source, function,
                                              reason.c_str());
    }
}

// "<thread>: <label> <request or command> succeeded|failed <mark>", the line
// that ends a send; the star marks an operation verdict that the bridge's own
// judgement of the send overruled.
inline void sendOutcome(const std::string& label, const char* kind, bool verdict, bool result)
{
    if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("%u: %s %s %s %c\n", threadId(), label.c_str(), kind,
                                              result ? "succeeded" : "failed", verdict != result ? '*' : ' ');
    }
}

// "<thread>: <label> reply cut short, <moved> of <asked> bytes moved": a
// read that fails for the bytes its drive did not move.
inline void replyCut(const std::string& label, uint32_t moved, uint32_t asked)
{
    if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("%u: %s reply cut short, %u of %u bytes moved\n", threadId(),
                                              label.c_str(), moved, asked);
    }
}

// The checks an ATA read or download makes of the caller's buffer: a buffer
// that is set and a size of whole 512-byte blocks. The line of each check that
// fails goes to the command log under the caller's source line and function.
inline bool blockBufferUsable(int line, const char* source, const uint8_t* buffer, uint32_t size,
                              const char* function)
{
    PrintInterface* const log = Ostrel::engineeringLogPrinter;
    bool usable = true;
    if (buffer == nullptr) {
        if (log != nullptr) {
            log->printf("%04d:%s:%s buffer address of 0 is not supported\n", line, source, function);
        }
        usable = false;
    }
    if (size < 512 || size % 512 != 0) {
        if (log != nullptr) {
            log->printf("%04d:%s:%s size (%d) is not an integral number of 512-byte blocks\n", line, source,
                        function, static_cast<int>(size));
        }
        usable = false;
    }
    return usable;
}

}  // namespace hal::logline
