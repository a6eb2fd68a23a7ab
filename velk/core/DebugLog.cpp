/*
 * Keeps a process-wide list of masked output streams behind one mutex and fans messages out to
 * them. Every entry point first reads an atomic flag and returns at once while no sink exists. The
 * printf-style calls format into a fixed buffer and hand the text to DebugLogWrite. DebugLogWrite
 * takes the lock and writes the optional time stamp, the text and the optional newline to each
 * sink whose mask shares a bit with the message's. The hex dump builds its lines and sends them
 * down the same write path.
 */
#include "velk/core/DebugLog.h"

#include "velk/core/List.h"
#include "velk/core/Pair.h"
#include "velk/core/ProcessMutex.h"
#include "velk/core/ScopedMutexLock.h"

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace Common {

namespace {

using SinkEntry = Common::pair<int, Common::shared_ptr<OutputStream>>;

// Tested without the lock, so that logging costs nothing while it is off.
std::atomic<bool> sinksRegistered{false};

// The lock and the sink list live together in one function-local static, so the mutex exists
// whenever the list does.
struct DebugLogState {
    Synchronization::ProcessMutex lock;
    Common::list<SinkEntry> sinks;

    // Clears the flag when the statics are torn down, so log calls made later return before
    // touching the destroyed lock and list.
    ~DebugLogState() { sinksRegistered = false; }
};

DebugLogState& state()
{
    static DebugLogState instance;
    return instance;
}

// Created when the library is loaded, so that it outlives later statics that log.
const bool stateCreated = (state(), true);

// If the local time cannot be converted the text is empty, and a stamped line then starts with "[]
// ".
std::string localTimeText()
{
    std::tm local{};
    if (!plat::localtime(plat::now_time_t(), &local)) {
        return std::string();
    }
    char text[90] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// vsnprintf cuts the text to 2047 characters and keeps the terminator in the 2048-byte buffer;
// every formatted message is time-stamped and ends with a newline.
void formatAndWrite(int mask, const char* format, va_list arguments)
{
    char message[2048] = {};
    std::vsnprintf(message, sizeof message, format, arguments);
    DebugLogWrite(mask, message, true, true);
}

}  // namespace

// The flag is set only after the sink is in the list and while the lock is held. A caller that
// sees it true therefore finds the sink once it takes the lock.
void AddDebugLogStream(int mask, const Common::shared_ptr<OutputStream>& stream)
{
    DebugLogState& log = state();
    Synchronization::ScopedMutexLock<Synchronization::ProcessMutex> guard(&log.lock);
    log.sinks.push_back(SinkEntry(mask, stream));
    sinksRegistered = true;
}

bool IsDebugLogEnabled()
{
    return sinksRegistered;
}

void DebugLogMasked(int mask, const char* format, ...)
{
    if (!sinksRegistered) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    formatAndWrite(mask, format, arguments);
    va_end(arguments);
}

void DebugLog(const char* format, ...)
{
    if (!sinksRegistered) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    formatAndWrite(0x0001, format, arguments);
    va_end(arguments);
}

void DebugLogWrite(int mask, const char* text, bool timeStamp, bool newLine)
{
    // Checked here as well, since DebugLogWrite is also called directly and not only through the
    // formatting calls.
    if (!sinksRegistered || text == nullptr) {
        return;
    }
    DebugLogState& log = state();
    Synchronization::ScopedMutexLock<Synchronization::ProcessMutex> guard(&log.lock);
    // The stamp is taken once per message, so every sink receives the same time.
    const std::string stamp = timeStamp ? localTimeText() : std::string();
    const std::uint64_t length = std::strlen(text);
    for (const SinkEntry& sink : log.sinks) {
        // A sink with mask 0x0003 receives messages of mask 0x0001 or 0x0002 but not 0x2000. A
        // sink holding an empty stream pointer is skipped.
        if ((sink.first & mask) == 0 || !sink.second) {
            continue;
        }
        OutputStream& stream = *sink.second;
        if (timeStamp) {
            stream.Write("[", 1);
            stream.Write(stamp.data(), stamp.size());
            stream.Write("] ", 2);
        }
        stream.Write(text, length);
        if (newLine) {
            stream.Write("\n", 1);
        }
    }
}

void DebugLogHexDump(int mask, const void* data, int count)
{
    if (!sinksRegistered) {
        return;
    }
    // The header and the ruler are written even when data is null.
    DebugLogWrite(mask, "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF", true, true);
    DebugLogWrite(mask, ("      " + std::string(64, '-')).c_str(), true, true);
    if (data == nullptr) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The offset is long long, so adding 16 cannot overflow near the int limit. A count of zero or
    // less writes only the header and the ruler.
    for (long long offset = 0; offset < count; offset += 16) {
        char field[16] = {};
        std::snprintf(field, sizeof field, " %03X  ", static_cast<unsigned>(offset));
        std::string hex(field);
        // The hex part is 54 characters, padded on a short last line so that
        // the character column lines up: the offset field and 16 "XX " groups
        // while the offset has three digits; a four-digit offset leaves out
        // the last group's blank. A longer offset widens the part instead of
        // cutting a digit.
        const std::size_t width = std::max<std::size_t>(54, hex.size() + 47);
        std::string characters;
        for (long long i = offset; i < count && i < offset + 16; ++i) {
            char byteText[4] = {};
            std::snprintf(byteText, sizeof byteText, "%02X ", static_cast<unsigned>(bytes[i]));
            hex += byteText;
            // Only printable ASCII from 0x20 to 0x7E shows as itself; every other byte shows as
            // '.'.
            characters.push_back(bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.');
        }
        // A last line of 4 bytes at offset 0x010 holds 6 + 12 = 18 characters and is padded to 54,
        // so its characters start in the same column as a full line's.
        hex.resize(width, ' ');
        DebugLogWrite(mask, (hex + characters).c_str(), true, true);
    }
}

}  // namespace Common
