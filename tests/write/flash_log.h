// What the flashing category (0x0002) of the library's debug log receives,
// kept for the flash tests from the first use on.
#pragma once

#include <cstdint>
#include <string>

#include "velk/core/DebugLog.h"
#include "velk/core/OutputStream.h"

namespace flashtest {

class LogLines : public Common::OutputStream {
public:
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

inline LogLines& FlashLog()
{
    static Common::shared_ptr<LogLines> sink = [] {
        Common::shared_ptr<LogLines> lines(new LogLines);
        Common::AddDebugLogStream(0x0002, lines);
        return lines;
    }();
    return *sink;
}

}  // namespace flashtest
