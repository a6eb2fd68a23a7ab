#pragma once
// The library's diagnostic log. Each message carries a category mask and goes
// to every registered sink whose own mask shares a bit with it; nothing is
// formatted or written while no sink is registered.
//
// Categories: 0x0001 operations and command durations, 0x0002 flashing,
// 0x0004 re-enumeration, 0x0008 discovery, 0x0010 controller pass-through,
// 0x0020 SCSI pass-through and addresses, 0x0040 CSMI, 0x1000 driver
// requests, 0x2000 payload dumps.

#include "velk/core/OutputStream.h"
#include "velk/core/SharedPtr.h"

namespace Common {

// Appends a sink; a stream registered twice receives matching messages twice.
void AddDebugLogStream(int mask, const Common::shared_ptr<OutputStream>& stream);

// At least one sink is registered. Test it before building costly texts.
bool IsDebugLogEnabled();

// One formatted line "[%Y-%m-%d %H:%M:%S] message\n" for the sinks of mask.
// Messages are cut at 2047 characters.
void DebugLogMasked(int mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with mask 0x0001.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a ready text, optionally behind the time stamp and followed by "\n".
void DebugLogWrite(int mask, const char* text, bool timeStamp, bool newLine);

// Header, ruler, then one line per 16 bytes: offset, hex bytes, characters.
void DebugLogHexDump(int mask, const void* data, int count);

}  // namespace Common
